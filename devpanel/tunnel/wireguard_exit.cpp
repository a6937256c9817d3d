/*
 * Drives a WireGuard device by running the `wg` program once per operation. Each public operation
 * builds an argument list for run(), which blocks until the program ends and returns its output,
 * or nullopt with `error` filled in. Output is checked with isWgKey() before a key is passed on.
 */
#include "tunnel/wireguard_exit.h"

#include "tunnel/wg_keys.h"

#include <QProcess>
#include <QRegularExpression>

WireGuardExit::WireGuardExit(QString interfaceName, QString wgProgram, int timeoutMs)
    : _interface(std::move(interfaceName)), _wg(std::move(wgProgram)), _timeoutMs(timeoutMs)
{
}

bool WireGuardExit::isValidInterfaceName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_=+.-]{1,15}$"));
    // A leading '-' could read as an option to wg.
    return pattern.match(name).hasMatch() && !name.startsWith(u'-') && name != u"." && name != u"..";
}

// `error` must not be null and is written only on failure. Starting and finishing each get the
// full timeout, so with 5000 ms a call can block for about 11 seconds, counting the second after
// kill().
std::optional<QByteArray> WireGuardExit::run(const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProgram(_wg);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(_timeoutMs)) {
        *error = QStringLiteral("%1 could not start: %2").arg(_wg, process.errorString());
        return std::nullopt;
    }
    if (!process.waitForFinished(_timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        *error = QStringLiteral("%1 %2 timed out").arg(_wg, arguments.value(0));
        return std::nullopt;
    }
    // A crash and a non-zero exit code are both failures; the program's own error text goes into
    // the message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(_wg, arguments.value(0), QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

QHash<QString, PeerCounters> WireGuardExit::parseTransfer(const QByteArray& output)
{
    QHash<QString, PeerCounters> peers;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        // A line holds key, received and sent, split by tabs: "KEY\t500\t9000" gives received 500
        // and sent 9000. The empty piece after the last newline has one field and is skipped here.
        if (fields.size() != 3)
            continue;
        const QString key = QString::fromLatin1(fields[0]);
        bool rxOk = false;
        bool txOk = false;
        const qint64 rx = fields[1].toLongLong(&rxOk);
        const qint64 tx = fields[2].toLongLong(&txOk);
        if (!isWgKey(key) || !rxOk || !txOk || rx < 0 || tx < 0)
            continue;
        peers.insert(key, PeerCounters{rx, tx});
    }
    return peers;
}

QString WireGuardExit::publicKey(QString* error)
{
    const auto output = run({QStringLiteral("show"), _interface, QStringLiteral("public-key")}, error);
    if (!output)
        return {};
    const QString key = QString::fromLatin1(output->trimmed());
    // wg prints "(none)" for a device without a key, which exits normally and is caught only by
    // this check.
    if (!isWgKey(key)) {
        *error = QStringLiteral("%1 has no usable public key").arg(_interface);
        return {};
    }
    return key;
}

bool WireGuardExit::addPeer(const QString& publicKey, const QString& address, QString* error)
{
    // The /32 ties the peer to its one tunnel address. `wg set` updates a peer that already
    // exists, so adding one again after a restart works.
    return run({QStringLiteral("set"), _interface, QStringLiteral("peer"), publicKey, QStringLiteral("allowed-ips"),
                address + QStringLiteral("/32")},
               error)
        .has_value();
}

bool WireGuardExit::removePeer(const QString& publicKey, QString* error)
{
    return run({QStringLiteral("set"), _interface, QStringLiteral("peer"), publicKey, QStringLiteral("remove")}, error)
        .has_value();
}

std::optional<QHash<QString, PeerCounters>> WireGuardExit::transfer(QString* error)
{
    // nullopt means wg failed; a device without peers gives an empty hash instead.
    const auto output = run({QStringLiteral("show"), _interface, QStringLiteral("transfer")}, error);
    if (!output)
        return std::nullopt;
    return parseTransfer(*output);
}
