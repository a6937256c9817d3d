/*
 * Builds snapshots of a connection's figures, each with a fresh serial number that the equality
 * test compares, and formats the elapsed time once, when the snapshot is made.
 */
#include "core/services/vpn/vpn_status.h"

namespace {
quint64 nextSerial()
{
    static quint64 last = 0;
    return ++last;
}
} // namespace

VpnStatus::VpnStatus() : _serial(nextSerial()), _duration(formatDuration(0))
{
}

VpnStatus VpnStatus::since(std::optional<QDateTime> startedAt, std::optional<qint64> rxBytes,
                           std::optional<qint64> rxRate, std::optional<qint64> txBytes, std::optional<qint64> txRate,
                           const QDateTime& now)
{
    VpnStatus status;
    // Without a valid start the duration stays the constructor's "00:00:00". Otherwise the
    // milliseconds are cut to whole seconds, so 1999 ms count as 1.
    if (startedAt && startedAt->isValid())
        status._duration = formatDuration(startedAt->msecsTo(now) / 1000);
    status._startedAt = std::move(startedAt);
    status._rxBytes = rxBytes;
    status._txBytes = txBytes;
    status._rxRate = rxRate;
    status._txRate = txRate;
    return status;
}

QString VpnStatus::formatDuration(qint64 seconds)
{
    // A clock set back while connected must not show a negative time.
    if (seconds < 0)
        seconds = 0;
    // Hours do not wrap at 24. 3723 seconds give 1 hour, 62 % 60 = 2 minutes and 3 seconds:
    // "01:02:03".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
