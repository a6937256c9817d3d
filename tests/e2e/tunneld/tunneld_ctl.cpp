// A small client of the tunnel controller's socket for the end-to-end tests and benchmarks.
//   tunneld-ctl call SOCKET JSON              prints the answer to one request
//   tunneld-ctl connect SOCKET NAME FILE MS   initialize + start, prints the first final stage
//   tunneld-ctl wait-socket SOCKET MS         waits until the controller accepts connections
//   tunneld-ctl events SOCKET MS              subscribes and prints every event line for MS ms
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>
#include <cstdio>

namespace {

// Speaks a protocol of one JSON object per line over a local socket, with one function per
// subcommand and a distinct exit code for each kind of failure. All reading goes through this
// helper, which blocks until a whole line is buffered. The caller starts the clock once, so the
// limit covers the whole exchange and not each line: with 5000 ms allowed and 3200 gone, it waits
// at most 1800 more. An empty result means time ran out, the connection dropped or the line was
// blank.
QByteArray readLine(QLocalSocket& socket, QElapsedTimer& clock, qint64 timeoutMs)
{
    while (!socket.canReadLine()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(left)))
            return {};
    }
    return socket.readLine().trimmed();
}

bool connectTo(QLocalSocket& socket, const QString& path)
{
    socket.connectToServer(path);
    return socket.waitForConnected(2000);
}

// The request must be a single line, because the added newline ends it. Returns 3 if it cannot
// connect and 4 if no answer comes within 60 seconds overall.
int call(const QString& path, const QByteArray& json)
{
    QLocalSocket socket;
    if (!connectTo(socket, path))
        return 3;
    socket.write(json + '\n');
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const QByteArray line = readLine(socket, clock, 60000);
        if (line.isEmpty())
            return 4;
        // Events can arrive between the request and its answer, so they are passed over. A line
        // that is not JSON parses to an empty object and is printed as the answer.
        if (QJsonDocument::fromJson(line).object().contains(QLatin1String("event")))
            continue;
        std::printf("%s\n", line.constData());
        return 0;
    }
}

int connectTunnel(const QString& path, const QString& name, const QString& file, qint64 timeoutMs)
{
    // Read before connecting, so an unreadable file returns 5 without the controller being
    // contacted.
    QFile configFile(file);
    if (!configFile.open(QIODevice::ReadOnly))
        return 5;
    const QString config = QString::fromUtf8(configFile.readAll());
    QLocalSocket socket;
    if (!connectTo(socket, path))
        return 3;
    auto send = [&](const QJsonObject& request) {
        // Compact output has no line breaks, which keeps each request on one line.
        socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    };
    // Subscribing goes first so that stage changes caused by the start request are not missed. The
    // three requests are sent without waiting for answers in between.
    send({{"id", 1}, {"op", "subscribe"}});
    send({{"id", 2}, {"op", "initialize"}, {"name", name}, {"description", "tessaro"}});
    send({{"id", 3},
          {"op", "start"},
          {"serverAddress", "test"},
          {"wgQuickConfig", config},
          {"providerBundleIdentifier", "app.tessaro.test.VPNExtension"}});
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const QByteArray line = readLine(socket, clock, timeoutMs);
        if (line.isEmpty()) {
            std::printf("timeout\n");
            return 6;
        }
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // A missing "ok" is undefined, which does not equal false, so events fall through to the
        // stage check and only an explicit refusal ends here.
        if (object.value(QLatin1String("ok")) == false) {
            std::printf("refused %s\n", line.constData());
            return 7;
        }
        const QString stage = object.value(QLatin1String("stage")).toString();
        // Intermediate stages keep the loop going. Exit code 0 covers noConnection and
        // disconnected as well, so callers have to read the printed word to know the outcome.
        if (stage == QLatin1String("connected") || stage == QLatin1String("noConnection")
            || stage == QLatin1String("disconnected")) {
            std::printf("%s %lld\n", qPrintable(stage), clock.elapsed());
            return 0;
        }
    }
}

int printEvents(const QString& path, qint64 timeoutMs)
{
    QLocalSocket socket;
    if (!connectTo(socket, path))
        return 3;
    socket.write(R"({"id":1,"op":"subscribe"})"
                 "\n");
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const QByteArray line = readLine(socket, clock, timeoutMs);
        // Running out of time is the normal end here, hence 0; a dropped connection ends the same
        // way.
        if (line.isEmpty())
            return 0;
        if (QJsonDocument::fromJson(line).object().contains(QLatin1String("event"))) {
            std::printf("%s\n", line.constData());
            // Output to a pipe is block-buffered, so without the flush a reader would not see
            // events as they happen.
            std::fflush(stdout);
        }
    }
}

int waitSocket(const QString& path, qint64 timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Each attempt uses a fresh socket. The limit is checked only between attempts, so the
        // last one can overrun it slightly, and a limit of 0 returns 8 without trying.
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(200))
            return 0;
        // A missing socket fails at once, and the pause keeps the loop from spinning.
        QThread::msleep(20);
    }
    return 8;
}

} // namespace

int main(int argc, char* argv[])
{
    // The event loop is never started; the blocking waitFor calls drive the socket.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The sizes include the program name. A time that is not a number converts to 0, which acts as
    // an expired limit.
    if (args.size() == 4 && args[1] == QLatin1String("call"))
        return call(args[2], args[3].toUtf8());
    if (args.size() == 6 && args[1] == QLatin1String("connect"))
        return connectTunnel(args[2], args[3], args[4], args[5].toLongLong());
    if (args.size() == 4 && args[1] == QLatin1String("wait-socket"))
        return waitSocket(args[2], args[3].toLongLong());
    if (args.size() == 4 && args[1] == QLatin1String("events"))
        return printEvents(args[2], args[3].toLongLong());
    std::fprintf(stderr, "usage: tunneld-ctl call|connect|wait-socket|events ...\n");
    return 2;
}
