#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The API's messages per input field, in the order the API listed the fields: a screen that
// shows "the first field's first message" must show the first one the API named, not the
// alphabetically first.
class FieldErrors {
public:
    struct Field {
        QString name;
        QStringList messages;
        bool operator==(const Field&) const = default;
    };

    FieldErrors() = default;
    // A name listed twice keeps its first place and its last messages, as a JSON reader would.
    FieldErrors(std::initializer_list<Field> fields);
    explicit FieldErrors(const QList<Field>& fields);

    bool isEmpty() const { return _fields.isEmpty(); }
    qsizetype size() const { return _fields.size(); }
    const QList<Field>& fields() const { return _fields; }
    // The messages of `name`; empty when it has none.
    QStringList value(const QString& name) const;
    // The messages of the first field listed; empty when there is none.
    QStringList first() const;

    bool operator==(const FieldErrors&) const = default;

private:
    void insert(const Field& field);
    QList<Field> _fields;
};
