/*
 * Answers the two statistics methods on Linux, the processor load from a proc file and the byte
 * counters from the tunnel controller. The load is the difference between the current sample and
 * the one stored by the previous call, so the time between calls sets the period measured.
 * Failures leave as exceptions, while a tunnel that is not up gives an empty answer.
 */
#include "core/services/device/linux_device_stats_channel.h"

#include <QFile>
#include <QList>

#include <algorithm>

LinuxDeviceStatsChannel::LinuxDeviceStatsChannel(TunnelControllerClient controller, QString procStatPath)
    : _controller(controller.keepingConnection()), _procStatPath(std::move(procStatPath))
{
}

QCoro::Task<std::optional<QJsonObject>> LinuxDeviceStatsChannel::invoke(QString method)
{
    if (method == QLatin1String("cpu"))
        co_return _readCpu();
    if (method == QLatin1String("network"))
        co_return co_await _readNetwork();
    // DeviceStats takes this as the platform having no statistics at all and stops asking, so a
    // new method name must be handled here before anything calls it.
    throw DeviceStatsNotImplemented();
}

std::optional<LinuxDeviceStatsChannel::CpuTimes> LinuxDeviceStatsChannel::parseProcStat(const QByteArray& text)
{
    const qsizetype end = text.indexOf('\n');
    const QByteArray first = end < 0 ? text : text.left(end);
    // The kernel puts two spaces after "cpu"; without simplified() the split would yield an empty
    // field and shift the indexes used below.
    const QList<QByteArray> fields = first.simplified().split(' ');
    // "cpu user nice system idle iowait irq softirq steal [guest guest_nice]": guest time
    // is already inside user time, so only the first eight count.
    if (fields.size() < 5 || fields.front() != "cpu")
        return std::nullopt;
    CpuTimes times;
    for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
        bool ok = false;
        const quint64 value = fields[i].toULongLong(&ok);
        if (!ok || value > (quint64(1) << 56)) // eight of them must not overflow the sum
            return std::nullopt;
        times.total += value;
        // Fields 4 and 5 are idle and iowait, both counted as time not busy. "cpu 100 0 50 800 50
        // 0 0 0" gives total 1000 and idle 850.
        if (i == 4 || i == 5)
            times.idle += value;
    }
    return times;
}

QJsonObject LinuxDeviceStatsChannel::_readCpu()
{
    QFile file(_procStatPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + _procStatPath.toStdString());
    const std::optional<CpuTimes> now = parseProcStat(file.read(4096));
    if (!now)
        throw std::runtime_error("unreadable " + _procStatPath.toStdString());
    // The full counters stand for the load since boot and remain in use when there is no earlier
    // sample or the counters did not move forward. Otherwise the difference counts: from 1000/850
    // to 1200/950 is 200 in total with 100 idle, so 50 percent.
    CpuTimes delta = *now;
    if (_lastCpu && now->total > _lastCpu->total && now->idle >= _lastCpu->idle) {
        delta.total = now->total - _lastCpu->total;
        delta.idle = now->idle - _lastCpu->idle;
    }
    _lastCpu = now;
    // The counters are unsigned, so idle is capped at the total to keep the subtraction from
    // wrapping, and a total of zero must not reach the division.
    const double busy =
        delta.total == 0 ? 0.0 : 100.0 * double(delta.total - std::min(delta.idle, delta.total)) / double(delta.total);
    return {{QStringLiteral("percent"), busy}, {QStringLiteral("scope"), QStringLiteral("device")}};
}

QCoro::Task<std::optional<QJsonObject>> LinuxDeviceStatsChannel::_readNetwork()
{
    try {
        const QJsonObject answer = co_await _controller.call(QStringLiteral("stats"));
        co_return QJsonObject{{QStringLiteral("rxBytes"), answer.value(QLatin1String("rxBytes"))},
                              {QStringLiteral("txBytes"), answer.value(QLatin1String("txBytes"))}};
    } catch (const TunnelControllerError& error) {
        // The controller refuses "stats" while no tunnel interface exists.
        if (error.reason() == TunnelControllerError::Reason::Refused && !error.isDenied())
            co_return std::nullopt;
        // A denied call or any other controller error goes on to DeviceStats, which logs it as a
        // failed read.
        throw;
    }
}
