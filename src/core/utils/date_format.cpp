/*
 * Parses ISO 8601 text and prints it in fixed patterns with localised names; an invalid date
 * passes through the steps and ends as an empty string.
 */
#include "core/utils/date_format.h"

QString DateFormat::monthYear(const QDateTime& value, const QLocale& locale)
{
    return value.isValid() ? locale.toString(value.date(), QStringLiteral("MMM yyyy")) : QString();
}

QString DateFormat::dateTime(const QDateTime& value, const QLocale& locale)
{
    return value.isValid() ? locale.toString(value, QStringLiteral("MMM d, yyyy h:mm AP")) : QString();
}

QDateTime DateFormat::parse(const QString& isoText)
{
    const QString text = isoText.trimmed();
    if (text.isEmpty())
        return {};
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODate);
    return value;
}

QString DateFormat::monthYearOf(const QString& isoText) const
{
    // No conversion to local time here: a value just after midnight on the 1st could otherwise
    // land in the previous month.
    return monthYear(parse(isoText), locale());
}

QString DateFormat::dateTimeOf(const QString& isoText) const
{
    const QDateTime value = parse(isoText);
    return dateTime(value.isValid() ? value.toLocalTime() : value, locale());
}

void DateFormat::setLocaleName(const QString& name)
{
    if (name == _localeName)
        return;
    _localeName = name;
    emit localeNameChanged();
}

QLocale DateFormat::locale() const
{
    // A fresh QLocale() follows the process default at each call.
    return _localeName.isEmpty() ? QLocale() : QLocale(_localeName);
}
