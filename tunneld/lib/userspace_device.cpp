/*
 * Runs one wireguard-go child per object and talks to it in short text exchanges over its control
 * socket. create() has to succeed first: it clears away a dead socket file, starts the child and
 * polls until a get request yields a readable answer. Configuration, keepalive and status calls
 * then each open a new connection through exchange(), which goes on only if the child's own
 * process id is at the other end. The _stopping flag separates a wanted exit from one that is
 * announced with died().
 */
#include "userspace_device.h"

#include "peer_credentials.h"
#include "process_runner.h"
#include "tunneld_logging.h"

#include <QCoroLocalSocket>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <csignal>
#include <sys/prctl.h>

namespace {
// Applies separately to the connect, to each wait for data and to the answer as a whole. The last
// is checked only between reads, so a slow exchange can take about 15 seconds: 5 to connect, 5 of
// reading and a final wait of 5.
constexpr auto exchangeTimeout = std::chrono::seconds(5);
constexpr qsizetype maxAnswerBytes = 1024 * 1024;
} // namespace

UserspaceDevice::UserspaceDevice(QString name, QString program, std::chrono::milliseconds startTimeout, QObject* parent)
    : WireGuardDevice(parent), _name(std::move(name)), _program(std::move(program)), _startTimeout(startTimeout)
{
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.setStandardOutputFile(QProcess::nullDevice());
    // Starts out empty, so the child sees just the three variables set here and none of the
    // controller's own environment.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("WG_PROCESS_FOREGROUND"), QStringLiteral("1"));
    env.insert(QStringLiteral("LOG_LEVEL"), QStringLiteral("error"));
    _process.setProcessEnvironment(env);
    // If the controller dies, the device goes with it: leftovers are then only what the
    // next start cleans up, never a tunnel that runs on unsupervised.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Also runs when the child ends during create(), which then returns its own error text besides
    // this signal.
    connect(&_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus) {
        if (_stopping)
            return;
        qCWarning(lcTunnel).noquote() << "Tunnel: wireguard-go ended unexpectedly with exit code" << exitCode;
        emit died();
    });
}

UserspaceDevice::~UserspaceDevice()
{
    // Has to come first: waitForFinished() below can deliver finished() at once, and the handler
    // would otherwise emit died() from an object under destruction. The waits block the thread for
    // up to 3 seconds (2000 ms, then 1000 ms after the kill).
    _stopping = true;
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        if (!_process.waitForFinished(2000))
            _process.kill();
        _process.waitForFinished(1000);
    }
}

QString UserspaceDevice::controlSocketPath(const QString& name)
{
    return QStringLiteral("/var/run/wireguard/%1.sock").arg(name);
}

void UserspaceDevice::removeStaleControlSocket(const QString& name)
{
    const QString path = controlSocketPath(name);
    if (!QFileInfo::exists(path))
        return;
    QLocalSocket probe;
    probe.connectToServer(path);
    // A connection means that some process still listens, so the file stays. A file left by a
    // killed process refuses the connection and is removed.
    if (probe.waitForConnected(200))
        return;
    QFile::remove(path);
}

QCoro::Task<QString> UserspaceDevice::create()
{
    // An absolute path is used as given; a bare name is looked up, and an empty result counts as
    // not installed.
    const QString path = _program.startsWith(QLatin1Char('/')) ? _program : findSystemTool(_program);
    if (path.isEmpty())
        co_return QStringLiteral("wireguard-go is not installed");
    // The control socket's folder is shared by every network namespace: one that answers
    // already belongs to a device elsewhere, which must not be reconfigured.
    if (QFileInfo::exists(controlSocketPath(_name))) {
        QLocalSocket probe;
        probe.connectToServer(controlSocketPath(_name));
        if (probe.waitForConnected(200))
            co_return QStringLiteral("a WireGuard device named %1 already runs outside this controller").arg(_name);
        QFile::remove(controlSocketPath(_name));
    }
    // The -f option keeps wireguard-go in the foreground. If it went to the background, the
    // process serving the socket would have another id than _process, and exchange() would reject
    // it.
    if (!co_await qCoro(_process).start(path, {QStringLiteral("-f"), _name}))
        co_return QStringLiteral("cannot start wireguard-go");

    // The control socket appears once the TUN device exists.
    const auto deadline = std::chrono::steady_clock::now() + _startTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (_process.state() == QProcess::NotRunning)
            co_return QStringLiteral("wireguard-go ended during start-up");
        if (QFileInfo::exists(controlSocketPath(_name))) {
            // The socket file alone does not prove readiness. A failed or unreadable answer is not
            // an error yet, just a reason to try again after 5 ms until the deadline.
            if (const auto answer = co_await exchange("get=1\n\n"); answer && parseUapiGet(*answer))
                co_return QString();
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return QStringLiteral("wireguard-go did not open its control socket in time");
}

QCoro::Task<std::optional<QByteArray>> UserspaceDevice::exchange(QByteArray request)
{
    QLocalSocket socket;
    socket.connectToServer(controlSocketPath(_name));
    // A refused connection fails at once; only a pending one is worth waiting for.
    if (socket.state() == QLocalSocket::UnconnectedState)
        co_return std::nullopt;
    if (socket.state() != QLocalSocket::ConnectedState && !co_await qCoro(socket).waitForConnected(exchangeTimeout))
        co_return std::nullopt;
    // Keys and peers go only to the wireguard-go this controller started.
    const auto peer = readPeerCredentials(int(socket.socketDescriptor()));
    if (!peer || peer->pid != _process.processId()) {
        qCWarning(lcTunnel).noquote() << "Tunnel: the control socket of" << _name
                                      << "is not served by our wireguard-go";
        co_return std::nullopt;
    }
    socket.write(request);
    QByteArray answer;
    const auto deadline = std::chrono::steady_clock::now() + exchangeTimeout;
    // The answer ends with an empty line ("errno=N\n\n").
    while (!answer.endsWith("\n\n")) {
        if (answer.size() > maxAnswerBytes || std::chrono::steady_clock::now() > deadline)
            co_return std::nullopt;
        if (socket.bytesAvailable() == 0 && !co_await qCoro(socket).waitForReadyRead(exchangeTimeout))
            co_return std::nullopt;
        answer += socket.readAll();
    }
    co_return answer;
}

QCoro::Task<QString> UserspaceDevice::configure(DeviceSettings settings)
{
    const auto answer = co_await exchange(uapiSetText(settings));
    // No answer at all and an errno other than 0 lead to the same error text.
    if (!answer || !answer->startsWith("errno=0\n"))
        co_return QStringLiteral("wireguard-go refused the configuration");
    co_return QString();
}

QCoro::Task<QString> UserspaceDevice::setKeepalive(WgKey peer, int seconds)
{
    const auto answer = co_await exchange(uapiKeepaliveText(peer, seconds));
    if (!answer || !answer->startsWith("errno=0\n"))
        co_return QStringLiteral("wireguard-go refused the keepalive setting");
    co_return QString();
}

QCoro::Task<std::optional<DeviceStatus>> UserspaceDevice::status()
{
    const auto answer = co_await exchange("get=1\n\n");
    if (!answer)
        co_return std::nullopt;
    co_return parseUapiGet(*answer);
}

QCoro::Task<> UserspaceDevice::destroy()
{
    // Set before the link goes, since the child's exit that follows is expected and must not be
    // reported as died().
    _stopping = true;
    // Deleting the link closes the TUN device; wireguard-go then exits on its own.
    co_await runProcess(QStringLiteral("ip"),
                        {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("dev"), _name});
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        if (!co_await qCoro(_process).waitForFinished(std::chrono::seconds(2))) {
            _process.kill();
            co_await qCoro(_process).waitForFinished(std::chrono::seconds(1));
        }
    }
    // Comes last because a socket that still accepts connections would be left in place.
    removeStaleControlSocket(_name);
}
