#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The figures of a connected period at one moment. A status has no value equality: each
// one built is distinct (copies of it are the same status), so every new status is news.
class VpnStatus {
    Q_GADGET
    QML_VALUE_TYPE(vpnStatus)
    Q_PROPERTY(QDateTime startedAt READ startedAtOrNull CONSTANT)
    Q_PROPERTY(QString duration READ duration CONSTANT)
    Q_PROPERTY(QVariant rxBytes READ rxBytesOrNull CONSTANT)
    Q_PROPERTY(QVariant txBytes READ txBytesOrNull CONSTANT)
    Q_PROPERTY(QVariant rxRate READ rxRateOrNull CONSTANT)
    Q_PROPERTY(QVariant txRate READ txRateOrNull CONSTANT)

public:
    // The idle status: "00:00:00" and nothing else.
    VpnStatus();

    // The status at `now` of a period that began at `startedAt`.
    static VpnStatus since(std::optional<QDateTime> startedAt, std::optional<qint64> rxBytes,
                           std::optional<qint64> rxRate, std::optional<qint64> txBytes, std::optional<qint64> txRate,
                           const QDateTime& now);
    static VpnStatus idle() { return VpnStatus(); }

    // Whole hours (two digits at least), minutes and seconds, zero-padded: "01:02:03".
    static QString formatDuration(qint64 seconds);

    const std::optional<QDateTime>& startedAt() const { return _startedAt; }
    const QString& duration() const { return _duration; }
    std::optional<qint64> rxBytes() const { return _rxBytes; }
    std::optional<qint64> txBytes() const { return _txBytes; }
    std::optional<qint64> rxRate() const { return _rxRate; }
    std::optional<qint64> txRate() const { return _txRate; }

    QDateTime startedAtOrNull() const { return _startedAt.value_or(QDateTime()); }
    QVariant rxBytesOrNull() const { return _orNull(_rxBytes); }
    QVariant txBytesOrNull() const { return _orNull(_txBytes); }
    QVariant rxRateOrNull() const { return _orNull(_rxRate); }
    QVariant txRateOrNull() const { return _orNull(_txRate); }

    // The same status, not merely one with the same figures.
    bool operator==(const VpnStatus& other) const { return _serial == other._serial; }

private:
    static QVariant _orNull(std::optional<qint64> value) { return value ? QVariant::fromValue(*value) : QVariant(); }

    quint64 _serial;
    std::optional<QDateTime> _startedAt;
    QString _duration;
    std::optional<qint64> _rxBytes;
    std::optional<qint64> _txBytes;
    std::optional<qint64> _rxRate;
    std::optional<qint64> _txRate;
};

Q_DECLARE_METATYPE(VpnStatus)
