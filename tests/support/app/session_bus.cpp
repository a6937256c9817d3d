/*
 * Starts a D-Bus daemon and then a keyring on it, and gives the resulting environment to the
 * program under test. The order matters: the bus must have printed its address before the keyring
 * can be told where to connect, and start() returns true once the secret service's name is owned.
 * If start() fails midway, what already runs is ended by stop() or the destructor.
 */
#include "support/app/session_bus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>

namespace {

constexpr int startLimitMs = 30000;

// Reads `process`'s output until a line starts with `prefix`: that line's rest, or empty.
QString awaitLine(QProcess& process, const QByteArray& prefix, QByteArray* seen)
{
    QDeadlineTimer deadline(startLimitMs);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        *seen += process.readAllStandardOutput();
        // The whole output so far is searched again, since a line may arrive in several reads; it
        // also serves as the text of the failure message.
        for (const QByteArray& line : seen->split('\n')) {
            if (line.startsWith(prefix))
                return QString::fromUtf8(line.mid(prefix.size())).trimmed();
        }
    }
    *seen += process.readAllStandardOutput() + process.readAllStandardError();
    return {};
}

// Asks politely first and kills after 5 seconds; a process that is not running is left alone.
void end(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace

SessionBus::SessionBus(QProcessEnvironment environment) : _environment(std::move(environment))
{
}

SessionBus::~SessionBus()
{
    stop();
}

bool SessionBus::start(QString* failure)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    if (daemon.isEmpty() || keyring.isEmpty() || gdbus.isEmpty()) {
        *failure = QStringLiteral("needs dbus-daemon, gnome-keyring-daemon and gdbus");
        return false;
    }
    const QString socket = QDir(_environment.value(QStringLiteral("XDG_RUNTIME_DIR"))).filePath(QStringLiteral("bus"));
    _bus.setProcessEnvironment(_environment);
    // Without forking, the daemon stays the child that _bus can end. The address goes to
    // descriptor 1, the output awaitLine() reads.
    _bus.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1", "--address=unix:path=" + socket});
    QByteArray seen;
    const QString address = awaitLine(_bus, "unix:", &seen);
    if (address.isEmpty()) {
        *failure = QStringLiteral("the session bus did not start: ") + QString::fromLocal8Bit(seen);
        return false;
    }
    // awaitLine() has cut off the prefix, so "path=/x/bus" becomes "unix:path=/x/bus" again. The
    // keyring and gdbus get this environment too.
    _environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:") + address);

    // The keyring's password comes on standard input; it is ready once it owns the secret
    // service's name (gdbus waits for that without starting anything).
    _keyring.setProcessEnvironment(_environment);
    _keyring.setProcessChannelMode(QProcess::MergedChannels);
    _keyring.start(keyring, {"--foreground", "--unlock", "--components=secrets"});
    if (!_keyring.waitForStarted(startLimitMs)) {
        *failure = QStringLiteral("gnome-keyring-daemon did not start: ") + _keyring.errorString();
        return false;
    }
    _keyring.write("tessaro-test");
    _keyring.waitForBytesWritten(startLimitMs);
    // End of input marks the end of the password.
    _keyring.closeWriteChannel();
    QProcess wait;
    wait.setProcessEnvironment(_environment);
    wait.setProcessChannelMode(QProcess::MergedChannels);
    wait.start(gdbus,
               {"wait", "--session", "--timeout", QString::number(startLimitMs / 1000), "org.freedesktop.secrets"});
    // gdbus gives up after 30 seconds; the 5 extra let it exit by itself and report that through
    // its code.
    if (!wait.waitForFinished(startLimitMs + 5000) || wait.exitStatus() != QProcess::NormalExit
        || wait.exitCode() != 0) {
        *failure =
            QStringLiteral("the keyring did not start: ") + QString::fromLocal8Bit(wait.readAll() + _keyring.readAll());
        return false;
    }
    return true;
}

void SessionBus::stop()
{
    // The keyring goes first, while the bus it is connected to still exists.
    end(_keyring);
    end(_bus);
}
