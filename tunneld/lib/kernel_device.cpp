/*
 * Drives a kernel WireGuard interface by running ip and wg, one process per operation, with no
 * state kept but the interface name. create() has to succeed before configure(), setKeepalive() or
 * status() can find the interface, and destroy() removes it. The operations that return text give
 * an empty string on success.
 */
#include "kernel_device.h"

#include "process_runner.h"

KernelDevice::KernelDevice(QString name, QObject* parent) : WireGuardDevice(parent), _name(std::move(name))
{
}

QCoro::Task<QString> KernelDevice::create()
{
    const auto result = co_await runProcess(QStringLiteral("ip"),
                                            {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("dev"),
                                             _name, QStringLiteral("type"), QStringLiteral("wireguard")});
    co_return result.succeeded() ? QString() : QStringLiteral("cannot create the interface: ") + result.describe();
}

QCoro::Task<QString> KernelDevice::configure(DeviceSettings settings)
{
    // The private key travels on standard input only.
    const auto result =
        co_await runProcess(QStringLiteral("wg"), {QStringLiteral("setconf"), _name, QStringLiteral("/dev/stdin")},
                            wgSetconfText(settings));
    co_return result.succeeded() ? QString() : QStringLiteral("cannot configure the interface: ") + result.describe();
}

// wg set adds a peer it does not know, so pass a key that configure() has already set. Zero or a
// negative number of seconds turns keepalive off.
QCoro::Task<QString> KernelDevice::setKeepalive(WgKey peer, int seconds)
{
    const auto result = co_await runProcess(
        QStringLiteral("wg"),
        {QStringLiteral("set"), _name, QStringLiteral("peer"), QString::fromLatin1(peer.toBase64()),
         QStringLiteral("persistent-keepalive"), seconds > 0 ? QString::number(seconds) : QStringLiteral("off")});
    co_return result.succeeded() ? QString() : QStringLiteral("cannot set keepalive: ") + result.describe();
}

QCoro::Task<std::optional<DeviceStatus>> KernelDevice::status()
{
    const auto result =
        co_await runProcess(QStringLiteral("wg"), {QStringLiteral("show"), _name, QStringLiteral("dump")});
    if (!result.succeeded())
        co_return std::nullopt;
    co_return parseWgDump(result.out);
}

// The result is dropped, so a failed removal, for example of an interface already gone, is not
// reported to the caller.
QCoro::Task<> KernelDevice::destroy()
{
    co_await runProcess(QStringLiteral("ip"),
                        {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("dev"), _name});
}
