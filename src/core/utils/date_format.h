#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Dates as the account screens show them: "Jan 2026" (member since) and
// "Jan 5, 2026 2:03 PM" (last seen: the hour with the day period), with the month names of the locale. QML makes one
// (`DateFormat { id: dates }`) and calls it with the ISO 8601 text of a record.
class DateFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Empty: the default locale of the process.
    Q_PROPERTY(QString localeName READ localeName WRITE setLocaleName NOTIFY localeNameChanged)
public:
    using QObject::QObject;

    static QString monthYear(const QDateTime& value, const QLocale& locale);
    static QString dateTime(const QDateTime& value, const QLocale& locale);

    // The month and year of `isoText` as written (its own offset, not converted); empty
    // when it does not parse.
    Q_INVOKABLE QString monthYearOf(const QString& isoText) const;
    // Date and time of `isoText` in local time; empty when it does not parse.
    Q_INVOKABLE QString dateTimeOf(const QString& isoText) const;

    static QDateTime parse(const QString& isoText);

    QString localeName() const { return _localeName; }
    void setLocaleName(const QString& name);

signals:
    void localeNameChanged();

private:
    QLocale locale() const;
    QString _localeName;
};
