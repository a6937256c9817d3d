/*
 * Tests the control server over a real Unix socket, with one JSON object per line in each
 * direction. Fixture runs the controller and the server on the test's own thread, so waiting for
 * an answer has to spin the event loop or the server could not give one. Client is the ordinary
 * peer; askAs() forks a child for requests under another user or group, and two tests open raw
 * sockets to control reads and descriptors themselves. The cases cover answers, line framing, peer
 * checks, the socket file, connection caps and recovery after a failure.
 */
#include "control_server.h"
#include "tunnel_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A client that writes raw bytes and reads answer lines.
class Client {
public:
    // Connected means only that the kernel has queued the connection on the listening socket. The
    // server may not have accepted it yet, and may still refuse it with an answer.
    explicit Client(const QString& path)
    {
        _socket.connectToServer(path);
        _connected = _socket.waitForConnected(2000);
    }
    bool connected() const { return _connected; }
    void write(const QByteArray& data)
    {
        _socket.write(data);
        _socket.flush();
    }
    QJsonObject request(const QByteArray& line)
    {
        write(line + '\n');
        return next();
    }
    // Gives the next answer, or an empty object after 5 s or when the connection ended without a
    // line. A line that arrived before the server hung up is still returned, which is how refusals
    // are read.
    QJsonObject next()
    {
        // The server runs on this thread's event loop: spin it until a line arrives.
        if (!QTest::qWaitFor(
                [this] { return _socket.canReadLine() || _socket.state() != QLocalSocket::ConnectedState; }, 5000))
            return {};
        const QByteArray line = _socket.readLine();
        return QJsonDocument::fromJson(line).object();
    }
    QLocalSocket& socket() { return _socket; }
    // Spins the event loop until the server has taken every byte written so far (the
    // kernel counts bytes as sent only once the peer has read them).
    bool waitUntilRead()
    {
        const int fd = int(_socket.socketDescriptor());
        return QTest::qWaitFor(
            [fd] {
                int unread = 0;
                return ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
            },
            5000);
    }

private:
    QLocalSocket _socket;
    bool _connected = false;
};

struct Fixture {
    // Members are destroyed in reverse order: the server goes before the controller it was built
    // on, and the directory with the socket and journal goes last.
    QTemporaryDir dir;
    TunnelOptions options;
    std::unique_ptr<TunnelController> controller;
    std::unique_ptr<ControlServer> server;
    QString path;

    explicit Fixture(const QString& group, ControlServer::Limits limits = {})
    {
        options.journalPath = dir.filePath(QStringLiteral("tunnel.json"));
        options.stateDirectory = dir.filePath(QStringLiteral("state"));
        controller = std::make_unique<TunnelController>(options);
        server = std::make_unique<ControlServer>(*controller, AccessPolicy(group), limits);
        // QTemporaryDir creates its directory for the owner alone. The mode 0755 set next lets
        // children under other users reach the socket, so that only the socket's mode and the peer
        // check decide.
        path = dir.filePath(QStringLiteral("tunneld.sock"));
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const QString error = server->listen(path);
        // A failed QVERIFY would only return from this constructor and let the test go on without
        // a server, so the process is stopped.
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
    }
};

// Connects from a child process running as uid/gid and returns its first answer line.
// How much of the answer askAs() waits for: its first line, or everything until the
// controller closes the connection (5 s at most; then "<still open>" is appended).
enum class Reading { FirstLine, UntilClosed };

// Runs a client in a forked child and returns what it received, or a short text such as "connect
// refused". A supplementary of gid_t(-1) means none. Taking on another identity needs root; if it
// fails, the child exits with nothing written and the result is empty.
QByteArray askAs(const QString& path, uid_t uid, gid_t gid, const QByteArray& request, gid_t supplementary = gid_t(-1),
                 Reading reading = Reading::FirstLine)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    // The child leaves only through _exit(), so it never runs the parent's exit handlers or
    // destructors, which would delete the temporary directory the two share.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Groups go first and the user id last: once the child is no longer root it may not change
        // its groups. setgroups() also drops the groups inherited from the parent, which would
        // otherwise count as membership.
        gid_t groups[] = {gid, supplementary};
        if (::setgroups(supplementary == gid_t(-1) ? 1 : 2, groups) != 0 || ::setresgid(gid, gid, gid) != 0
            || ::setresuid(uid, uid, uid) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), qMin<size_t>(name.size(), sizeof(address.sun_path) - 1));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::write(pipeFds[1], "connect refused", 15);
            ::_exit(0);
        }
        ::write(fd, request.constData(), request.size());
        char buffer[4096];
        ssize_t total = 0;
        bool closed = false;
        while (total < ssize_t(sizeof(buffer))) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 5000) != 1)
                break;
            const ssize_t n = ::read(fd, buffer + total, sizeof(buffer) - total);
            // Only a read of 0 counts as closed. A timeout or a read error, a reset among them,
            // ends the loop with closed still false and is reported as still open.
            closed = n == 0;
            if (n <= 0)
                break;
            total += n;
            if (reading == Reading::FirstLine && std::memchr(buffer, '\n', total))
                break;
        }
        ::write(pipeFds[1], buffer, total);
        if (reading == Reading::UntilClosed && !closed)
            ::write(pipeFds[1], "<still open>", 12);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    // A blocking waitpid() would hang both sides: the child waits for an answer that only this
    // thread's event loop can produce. The child's output is at most 4108 bytes, which fits in a
    // Linux pipe, so it can exit before anything is read.
    if (!QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000))
        return "child did not finish";
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
    ::close(pipeFds[0]);
    // Trimming removes the final newline, so one answer splits into exactly one line. qMax turns a
    // failed read into an empty result.
    return QByteArray(buffer, qMax<ssize_t>(n, 0)).trimmed();
}

// The doubled backslash puts a backslash and an n into the text. Spliced into a JSON string, that
// is the escape for a newline, whereas a real newline would end the request line.
const QByteArray validConfig = "[Interface]\\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\\n";

} // namespace

class TestControlProtocol : public QObject {
    Q_OBJECT
private slots:
    void answersEveryLine_data();
    void answersEveryLine();
    void oversizedLineIsRefusedAndTheConnectionGoesOn();
    void splitAndBatchedLinesAreEachAnswered();
    void clientLeavingMidRequestHarmsNoOne();
    void checksEveryPeer_data();
    void checksEveryPeer();
    void socketIsOpenToTheGroupOnly();
    void refusesToReplaceALiveSocket();
    void refusesToReplaceAFileThatIsNotASocket();
    void capsConnections_data();
    void capsConnections();
    void dropsAClientThatDoesNotReadItsAnswers();
    void listensAgainWhenTheListenerFails();
};

void TestControlProtocol::answersEveryLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected"); // compact JSON the answer must equal

    // The expected keys are in alphabetical order because QJsonObject keeps them sorted.
    QTest::newRow("stage") << QByteArray(R"({"id":4,"op":"stage"})")
                           << QByteArray(
                                  R"({"blocking":false,"id":4,"lockdown":false,"ok":true,"stage":"disconnected"})");
    QTest::newRow("string id")
        << QByteArray(R"({"id":"a","op":"stage"})")
        << QByteArray(R"({"blocking":false,"id":"a","lockdown":false,"ok":true,"stage":"disconnected"})");
    QTest::newRow("subscribe") << QByteArray(R"({"id":5,"op":"subscribe"})") << QByteArray(R"({"id":5,"ok":true})");
    QTest::newRow("stop without tunnel") << QByteArray(
        R"({"id":3,"op":"stop"})") << QByteArray(R"({"blocking":false,"error":"no tunnel is up","id":3,"ok":false})");
    QTest::newRow("stats without tunnel")
        << QByteArray(R"({"id":6,"op":"stats"})") << QByteArray(R"({"error":"no tunnel","id":6,"ok":false})");
    QTest::newRow("initialize") << QByteArray(R"({"id":1,"op":"initialize","name":"tessaro","description":"tessaro"})")
                                << QByteArray(R"({"id":1,"ok":true})");
    QTest::newRow("initialize with a path as name")
        << QByteArray(R"({"id":1,"op":"initialize","name":"../../etc"})")
        << QByteArray(R"({"error":"invalid tunnel name","id":1,"ok":false})");
    QTest::newRow("initialize with an option as name")
        << QByteArray(R"({"id":1,"op":"initialize","name":"-rf"})")
        << QByteArray(R"({"error":"invalid tunnel name","id":1,"ok":false})");
    // 16 characters, one more than Linux allows in an interface name.
    QTest::newRow("initialize with a long name")
        << QByteArray(R"({"id":1,"op":"initialize","name":"tessaro-tunnel-1"})")
        << QByteArray(R"({"error":"invalid tunnel name","id":1,"ok":false})");
    QTest::newRow("start before initialize")
        << QByteArray(R"({"id":2,"op":"start","wgQuickConfig":")" + validConfig + R"("})")
        << QByteArray(R"({"blocking":false,"error":"not initialized","id":2,"ok":false})");
    QTest::newRow("unknown op") << QByteArray(R"({"id":7,"op":"exec","cmd":"id"})")
                                << QByteArray(R"({"error":"unknown op","id":7,"ok":false})");
    QTest::newRow("missing op") << QByteArray(R"({"id":8})")
                                << QByteArray(R"({"error":"missing op","id":8,"ok":false})");
    QTest::newRow("op not a string") << QByteArray(R"({"id":8,"op":1})")
                                     << QByteArray(R"({"error":"missing op","id":8,"ok":false})");
    // A line that is not a JSON object has no id to repeat, so the answer has none.
    QTest::newRow("not json") << QByteArray("hello") << QByteArray(R"({"error":"malformed request","ok":false})");
    QTest::newRow("array") << QByteArray(R"([{"op":"stage"}])")
                           << QByteArray(R"({"error":"malformed request","ok":false})");
    QTest::newRow("truncated") << QByteArray(R"({"id":1,"op":"sta)")
                               << QByteArray(R"({"error":"malformed request","ok":false})");
    QTest::newRow("object id") << QByteArray(R"({"id":{},"op":"stage"})")
                               << QByteArray(R"({"error":"id must be a number or a string","ok":false})");
    QTest::newRow("config not a string") << QByteArray(R"({"id":2,"op":"start","wgQuickConfig":42})")
                                         << QByteArray(
                                                R"({"error":"wgQuickConfig must be a string","id":2,"ok":false})");
    QTest::newRow("start without config")
        << QByteArray(R"({"id":2,"op":"start"})")
        << QByteArray(R"({"error":"wgQuickConfig must be a string","id":2,"ok":false})");
    // The empty configuration passes the type check, so it is the bad allowLan that is reported,
    // before the text is looked at or the missing initialize is noticed.
    QTest::newRow("allowLan not a boolean")
        << QByteArray(R"({"id":2,"op":"start","wgQuickConfig":"","allowLan":"yes"})")
        << QByteArray(R"({"error":"allowLan must be true or false","id":2,"ok":false})");
    // Turning lockdown on loads a table (end-to-end tests); off with none in place changes nothing.
    QTest::newRow("lockdown off") << QByteArray(R"({"id":9,"op":"setLockdown","enabled":false})")
                                  << QByteArray(R"({"blocking":false,"id":9,"lockdown":false,"ok":true})");
    QTest::newRow("lockdown without enabled")
        << QByteArray(R"({"id":9,"op":"setLockdown","allowLan":true})")
        << QByteArray(R"({"error":"enabled must be true or false","id":9,"ok":false})");
    QTest::newRow("lockdown enabled as text")
        << QByteArray(R"({"id":9,"op":"setLockdown","enabled":"true"})")
        << QByteArray(R"({"error":"enabled must be true or false","id":9,"ok":false})");
    // The bad allowLan has to be caught before enabled takes effect, or a refused request would
    // still have turned lockdown on.
    QTest::newRow("lockdown allowLan as number")
        << QByteArray(R"({"id":9,"op":"setLockdown","enabled":true,"allowLan":1})")
        << QByteArray(R"({"error":"allowLan must be true or false","id":9,"ok":false})");
    QTest::newRow("binary") << QByteArray("\x01\x02\xff\xfe")
                            << QByteArray(R"({"error":"malformed request","ok":false})");
}

void TestControlProtocol::answersEveryLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    Fixture fixture(QStringLiteral("root"));
    Client client(fixture.path);
    QVERIFY(client.connected());
    const QJsonObject answer = client.request(line);
    QCOMPARE(QJsonDocument(answer).toJson(QJsonDocument::Compact), expected);
}

void TestControlProtocol::oversizedLineIsRefusedAndTheConnectionGoesOn()
{
    Fixture fixture(QStringLiteral("root"));
    Client client(fixture.path);
    QVERIFY(client.connected());
    // A line far beyond the limit, sent in pieces, with no newline until the end.
    const QByteArray chunk(16 * 1024, 'x');
    // 160 KiB without a newline. The refusal has to come before the line ends, so a client cannot
    // make the server buffer without bound.
    for (int i = 0; i < 10; ++i)
        client.write(chunk);
    const QJsonObject refusal = client.next();
    QCOMPARE(refusal.value("error").toString(), QStringLiteral("line too long"));
    client.write("still the same line\n");
    // The rest of the long line is skipped; the next line is served normally.
    const QJsonObject answer = client.request(R"({"id":9,"op":"stage"})");
    // Id 9 shows that the tail ending in "still the same line" got no answer of its own; otherwise
    // a malformed request error would come first.
    QCOMPARE(answer.value("id").toInt(), 9);
    QCOMPARE(answer.value("stage").toString(), QStringLiteral("disconnected"));
    QVERIFY(!client.socket().canReadLine());

    // A start whose configuration is just inside the line limit is read and validated.
    const QByteArray filler(60 * 1024, 'a');
    const QJsonObject big =
        client.request(R"({"id":10,"op":"initialize","name":"tessaro","description":")" + filler + R"("})");
    QCOMPARE(big.value("ok").toBool(), true);
    // This line is about as long as the one before and passes the line limit, but a configuration
    // has a smaller limit of its own. The initialize above has succeeded, so the error is about
    // size and not about order.
    const QJsonObject tooBig = client.request(R"({"id":11,"op":"start","wgQuickConfig":"# )" + filler + R"("})");
    QCOMPARE(tooBig.value("ok").toBool(), false);
    QVERIFY(tooBig.value("error").toString().contains("larger than"));
}

void TestControlProtocol::splitAndBatchedLinesAreEachAnswered()
{
    Fixture fixture(QStringLiteral("root"));
    Client client(fixture.path);
    QVERIFY(client.connected());
    client.write(R"({"id":1,"op":"st)");
    // Without this wait the kernel could hand both writes over in one read, and the split line
    // would not be tested.
    QVERIFY(client.waitUntilRead());
    // Completes the first request and adds a second, an empty line, a line of spaces and a third.
    // Blank lines get no answer, so the answer after id 2 is id 3.
    client.write("age\"}\n{\"id\":2,\"op\":\"stage\"}\n\n   \n{\"id\":3,\"op\":\"nope\"}\n");
    QCOMPARE(client.next().value("id").toInt(), 1);
    QCOMPARE(client.next().value("id").toInt(), 2);
    const QJsonObject third = client.next();
    QCOMPARE(third.value("id").toInt(), 3);
    QCOMPARE(third.value("error").toString(), QStringLiteral("unknown op"));
}

void TestControlProtocol::clientLeavingMidRequestHarmsNoOne()
{
    Fixture fixture(QStringLiteral("root"));
    {
        Client leaving(fixture.path);
        QVERIFY(leaving.connected());
        leaving.write(R"({"id":1,"op":"stop"})"
                      "\n"
                      R"({"id":2,"op":"sta)");
        leaving.socket().disconnectFromServer();
    }
    {
        // Here the socket is shut down in both directions right after the request, so the answer
        // may have nowhere to go.
        Client abrupt(fixture.path);
        QVERIFY(abrupt.connected());
        abrupt.write(R"({"id":1,"op":"stage"})"
                     "\n");
        ::shutdown(int(abrupt.socket().socketDescriptor()), SHUT_RDWR);
    }
    // Both departures have been read before anyone else arrives.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.server->clientCount(), 0, 5000);
    Client next(fixture.path);
    QVERIFY(next.connected());
    QCOMPARE(next.request(R"({"id":3,"op":"stage"})").value("stage").toString(), QStringLiteral("disconnected"));
}

void TestControlProtocol::checksEveryPeer_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<uint>("gid");
    QTest::addColumn<uint>("supplementary");
    QTest::addColumn<bool>("allowed");

    const uint none = uint(-1);
    QTest::newRow("root") << "nogroup" << 0u << 0u << none << true;
    // Root is let in even when the configured group cannot be found; the last row shows that
    // another user is then refused.
    QTest::newRow("root without the group existing") << "no-such-group-tessaro" << 0u << 0u << none << true;
    QTest::newRow("member by primary group") << "nogroup" << 65534u << 65534u << none << true;
    // The primary group is 1, so only the supplementary one can match. This fails if the check
    // looks at the primary group alone.
    QTest::newRow("member by supplementary group") << "nogroup" << 65534u << 1u << 65534u << true;
    // nobody's account lists nogroup, but this process dropped it: its own groups decide.
    QTest::newRow("outsider") << "nogroup" << 65534u << 1u << none << false;
    QTest::newRow("user when the group does not exist") << "no-such-group-tessaro" << 65534u << 65534u << none << false;
}

void TestControlProtocol::checksEveryPeer()
{
    QFETCH(QString, group);
    QFETCH(uint, uid);
    QFETCH(uint, gid);
    QFETCH(uint, supplementary);
    QFETCH(bool, allowed);
    if (::geteuid() != 0)
        QSKIP("needs root to run clients as other users");
    if (!::getgrnam("nogroup"))
        QSKIP("no 'nogroup' group on this system");
    Fixture fixture(group);
    // Open the file itself to everyone: the kernel's peer credentials must still decide.
    ::chmod(QFile::encodeName(fixture.path).constData(), 0666);
    // A refused client gets one answer, however much it asks, and is then let go; an
    // allowed one is answered and stays.
    const QByteArray answer = askAs(fixture.path, uid, gid,
                                    R"({"id":1,"op":"stage"})"
                                    "\n"
                                    R"({"id":2,"op":"stage"})"
                                    "\n",
                                    supplementary, allowed ? Reading::FirstLine : Reading::UntilClosed);
    // If the server kept a refused connection open, the child's "<still open>" would be a second
    // line, so the line count checks both the single answer and the hang-up.
    const QList<QByteArray> lines = answer.split('\n');
    const QJsonObject object = QJsonDocument::fromJson(lines.first()).object();
    QVERIFY2(!object.isEmpty(), answer.constData());
    QCOMPARE(object.value("id").toInt(), 1);
    if (allowed) {
        QCOMPARE(object.value("ok").toBool(), true);
        QCOMPARE(object.value("stage").toString(), QStringLiteral("disconnected"));
    } else {
        QVERIFY2(lines.size() == 1, answer.constData()); // nothing after it, and closed
        QCOMPARE(object.value("ok").toBool(), false);
        QCOMPARE(object.value("error").toString(), QStringLiteral("denied"));
    }
}

void TestControlProtocol::socketIsOpenToTheGroupOnly()
{
    const group* nogroup = ::getgrnam("nogroup");
    if (::geteuid() != 0 || !nogroup)
        QSKIP("needs root and the 'nogroup' group");
    Fixture fixture(QStringLiteral("nogroup"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(fixture.path).constData(), &info), 0);
    // Connecting to a Unix socket needs write permission on its file. 0660 gives that to root and
    // the group; the mask strips the file type bits.
    QCOMPARE(info.st_mode & 0777, mode_t(0660));
    QCOMPARE(info.st_gid, nogroup->gr_gid);
    QCOMPARE(info.st_uid, uid_t(0));
    // Someone outside the group cannot even open it.
    QCOMPARE(askAs(fixture.path, 65534, 1, "{}\n"), QByteArray("connect refused"));
}

void TestControlProtocol::refusesToReplaceALiveSocket()
{
    Fixture fixture(QStringLiteral("root"));
    TunnelController other(fixture.options);
    ControlServer second(other, AccessPolicy(QStringLiteral("root")));
    // A server that is still answering must not lose its path to a second one, or its clients
    // would silently reach another controller.
    QVERIFY(second.listen(fixture.path).contains(QStringLiteral("already listening")));
    // A stale socket file (no one listening) is replaced.
    fixture.server->close();
    QFile stale(fixture.path);
    QVERIFY(!stale.exists() || stale.remove());
    {
        QLocalServer leftover;
        QVERIFY(leftover.listen(fixture.path));
        leftover.close();
    }
    QVERIFY(second.listen(fixture.path).isEmpty());
}

void TestControlProtocol::refusesToReplaceAFileThatIsNotASocket()
{
    // Fixture cannot be used, because it aborts the process when listen() fails, and failing is
    // what is wanted here.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tunneld.sock"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("someone's data");
    file.close();
    TunnelOptions options;
    options.journalPath = dir.filePath(QStringLiteral("tunnel.json"));
    TunnelController controller(options);
    ControlServer server(controller, AccessPolicy(QStringLiteral("root")));
    QVERIFY(server.listen(path).contains(QStringLiteral("not a socket")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("someone's data"));
}

void TestControlProtocol::capsConnections_data()
{
    QTest::addColumn<int>("overall");
    QTest::addColumn<int>("perUser");
    // Every client here has the same uid, so the smaller cap is the one that binds.
    QTest::newRow("overall cap") << 3 << 10;
    QTest::newRow("cap of one user") << 10 << 2;
}

void TestControlProtocol::capsConnections()
{
    QFETCH(int, overall);
    QFETCH(int, perUser);
    ControlServer::Limits limits;
    limits.clients = overall;
    limits.clientsPerUser = perUser;
    Fixture fixture(QStringLiteral("root"), limits);
    const int admitted = qMin(overall, perUser);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < admitted; ++i) {
        clients.push_back(std::make_unique<Client>(fixture.path));
        // The round trip makes sure this client has been admitted before the next one connects.
        QCOMPARE(clients.back()->request(R"({"id":1,"op":"stage"})").value("ok").toBool(), true);
    }
    // One more is told why in one answer and let go.
    Client extra(fixture.path);
    QVERIFY(extra.connected());
    QCOMPARE(extra.next().value("error").toString(), QStringLiteral("too many connections"));
    QTRY_COMPARE(extra.socket().state(), QLocalSocket::UnconnectedState);
    QCOMPARE(fixture.server->clientCount(), qsizetype(admitted));
    // A place that frees up is given to the next client.
    clients.front().reset();
    // The server learns of the departure through the event loop. Connecting before the count drops
    // could still hit the cap.
    QTRY_COMPARE(fixture.server->clientCount(), qsizetype(admitted - 1));
    Client next(fixture.path);
    QCOMPARE(next.request(R"({"id":2,"op":"stage"})").value("ok").toBool(), true);
}

void TestControlProtocol::dropsAClientThatDoesNotReadItsAnswers()
{
    ControlServer::Limits limits;
    limits.unsentBytes = 4096;
    Fixture fixture(QStringLiteral("root"), limits);
    // A raw socket, because QLocalSocket would read the answers into its own buffer while the loop
    // spins. It must not block, since the server that drains it runs on this same thread.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(fixture.path);
    std::memcpy(address.sun_path, name.constData(), qMin<size_t>(name.size(), sizeof(address.sun_path) - 1));
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Without this wait the count would be 0 before the connection is accepted, and the loop below
    // would take that for a drop.
    QTRY_COMPARE(fixture.server->clientCount(), qsizetype(1));
    // Requests keep coming and no answer is ever read: the kernel's buffers fill, then the
    // controller's own, up to the limit.
    const QByteArray requests = QByteArray(R"({"op":"stage"})"
                                           "\n")
                                    .repeated(256);
    // Each round offers 256 requests of 15 bytes, 3840 in all, and lets the server run in between.
    // A full buffer makes send() fail or send a part, which does not matter: a cut line is
    // answered too. MSG_NOSIGNAL keeps a send after the drop from killing the test with SIGPIPE.
    bool dropped = QTest::qWaitFor(
        [&] {
            (void)::send(fd, requests.constData(), requests.size(), MSG_NOSIGNAL);
            return fixture.server->clientCount() == 0;
        },
        20000);
    ::close(fd);
    QVERIFY(dropped);
    Client next(fixture.path);
    QCOMPARE(next.request(R"({"id":1,"op":"stage"})").value("ok").toBool(), true);
}

void TestControlProtocol::listensAgainWhenTheListenerFails()
{
    ControlServer::Limits limits;
    limits.listenerCheck = std::chrono::milliseconds(10);
    Fixture fixture(QStringLiteral("root"), limits);
    // The process runs out of descriptors, as with a thousand idle clients: the client's
    // socket takes the last one, so the server's accept fails and Qt closes the listener.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    rlimit low = saved;
    // The limit is one above the highest number allowed. The socket got the lowest free
    // descriptor, so if that is 12 the limit becomes 13 and 0 to 12 are all taken. Only the soft
    // limit changes, which may be raised again without privileges.
    low.rlim_cur = rlim_t(fd) + 1;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(fixture.path);
    std::memcpy(address.sun_path, name.constData(), qMin<size_t>(name.size(), sizeof(address.sun_path) - 1));
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The result is kept and checked only after the limit is restored. A failing check here would
    // return at once and leave the process without descriptors for whatever runs next.
    const bool failed = QTest::qWaitFor([&] { return !fixture.server->isListening(); }, 5000);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ::close(fd);
    QVERIFY(failed);
    // The test does not call listen() again: the check every 10 ms has to notice the closed
    // listener and reopen it.
    QTRY_VERIFY(fixture.server->isListening());
    Client next(fixture.path);
    QVERIFY(next.connected());
    QCOMPARE(next.request(R"({"id":1,"op":"stage"})").value("ok").toBool(), true);
}

QTEST_GUILESS_MAIN(TestControlProtocol)
#include "tst_tunneld_control_protocol.moc"
