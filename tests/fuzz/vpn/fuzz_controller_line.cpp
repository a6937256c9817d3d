// Controller lines, the device statistics and the VPN records read from outside: never a
// crash, never a hang.
#include "core/services/device/cpu_usage.h"
#include "core/services/device/linux_device_stats_channel.h"
#include "core/services/device/network_counters.h"
#include "core/services/vpn/controller_line.h"
#include "core/services/vpn/tunnel_session.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ControllerLine line = ControllerLine::parse(bytes);
    if (line.kind == ControllerLine::Kind::StageEvent && line.stage.isNull())
        __builtin_trap();

    if (const auto times = LinuxDeviceStatsChannel::parseProcStat(bytes); times && times->idle > times->total)
        __builtin_trap();

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        NetworkCounters::fromJson(object).since(NetworkCounters::fromJson(line.body));
        CpuUsage::fromJson(object).formatted();
        TunnelTransfer::fromJson(object);
        try {
            const TunnelSession session = TunnelSession::fromJson(object);
            if (session.isUsable() && (session.config.isEmpty() || session.endpoint.isEmpty()))
                __builtin_trap();
        } catch (const MalformedRecord&) {
            // A server record that cannot be read is reported, not a crash.
        }
    }
    return 0;
}
