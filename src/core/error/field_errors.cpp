/*
 * Keeps messages per field in a list searched linearly, so the order of first insertion is
 * preserved; both constructors fill it through the same insert step.
 */
#include "core/error/field_errors.h"

#include <algorithm>

FieldErrors::FieldErrors(std::initializer_list<Field> fields)
{
    for (const Field& field : fields)
        insert(field);
}

FieldErrors::FieldErrors(const QList<Field>& fields)
{
    for (const Field& field : fields)
        insert(field);
}

void FieldErrors::insert(const Field& field)
{
    auto it = std::find_if(_fields.begin(), _fields.end(), [&](const Field& f) { return f.name == field.name; });
    // Inserting a, b, then a again leaves a before b, with a's messages replaced, not merged.
    if (it == _fields.end())
        _fields.append(field);
    else
        it->messages = field.messages;
}

QStringList FieldErrors::value(const QString& name) const
{
    for (const Field& field : _fields)
        if (field.name == name)
            return field.messages;
    return {};
}

QStringList FieldErrors::first() const
{
    return _fields.isEmpty() ? QStringList() : _fields.first().messages;
}
