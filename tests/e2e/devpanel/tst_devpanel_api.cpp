// Black-box tests of the tessaro-devpanel binary over HTTP: accounts, sessions, devices,
// catalogue, tunnels, admin switches and the stand-ins, with the error codes the client
// reacts to.
#include "support/devpanel/http_client.h"
#include "support/devpanel/panel_process.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <sys/resource.h>

namespace {
// Starts the panel binary as a child process and checks its answers over real sockets. A fresh
// panel is started before each test and the shared client pointed at it; a test that needs other
// flags replaces the panel and must then set the client's base again before using it. Well-formed
// calls go through HttpClient, while hand-written bytes go out on plain sockets and come back
// through readAnswer. What an answer does not show, such as a mailed code or the reason for a
// closed connection, is read from the panel's admin paths or its log.
QJsonObject device(const QString& installationId)
{
    return QJsonObject{{"installationId", installationId}, {"platform", "DESKTOP"}, {"model", "windows"},
                       {"osVersion", "Windows 11"},        {"appVersion", "1.0.0"}, {"appBuild", 7}};
}

// An answer read byte for byte from a raw connection.
struct RawAnswer {
    // Stays 0 when no whole answer arrived; the TLS test relies on this to show that nothing was
    // served.
    int status = 0;
    QByteArray head;
    QByteArray body;

    // Names match without regard to case and the first match wins. For "Retry-After: 1" the name
    // and colon are 12 characters, so the rest is " 1" with the carriage return that split left
    // behind, and trimming gives "1". A header that is not there gives an empty array, which toInt
    // and toLongLong read as 0.
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return {};
    }
};

// Reads one whole answer (head and Content-Length body) from a connected socket.
RawAnswer readAnswer(QTcpSocket& socket)
{
    QByteArray data;
    // One deadline of 20 s covers the whole answer, so a panel that sends a byte now and then
    // cannot stretch the wait.
    QDeadlineTimer deadline(20000);
    RawAnswer answer;
    while (!deadline.hasExpired()) {
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            answer.head = data.left(end);
            // "HTTP/1.1 " takes 9 characters, so the three digits of the status start at index 9.
            answer.status = data.mid(9, 3).toInt();
            // Without a Content-Length this is 0 and the answer is complete as soon as its head
            // is; a 304 or 204 would end here.
            const qsizetype length = answer.header("Content-Length").toLongLong();
            // The blank line takes 4 bytes: with 154 bytes read and the head ending at 100, 50
            // bytes of body are there. Anything after the body is dropped with the local buffer,
            // so a caller must read one answer before it sends the next request on the same
            // connection.
            if (data.size() - end - 4 >= length) {
                answer.body = data.mid(end + 4, length);
                return answer;
            }
        }
        // A closed socket can still hold unread bytes, for instance when the panel answers and
        // hangs up at once. The loop gives up only when both the connection and the buffer are
        // gone.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        // At least 1 ms, so that a deadline running out between the check above and this line
        // still gives a valid wait.
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    // A partial answer is thrown away rather than returned, so a caller sees either a whole answer
    // or status 0.
    return {};
}

// Writes `request` as it is, from `from` when given, and reads the answer: for requests a
// well-behaved client never sends, and for callers at other loopback addresses.
RawAnswer rawExchange(const QUrl& base, const QByteArray& request, const QHostAddress& from = {})
{
    QTcpSocket socket;
    // Binding the near end chooses the address the panel sees as the caller, which is how one test
    // process can act as several callers. On Linux the whole 127 block is loopback, so no setup is
    // needed for it.
    if (!from.isNull() && !socket.bind(from))
        return {};
    // The host is parsed as a numeric address and not looked up, and the port must be written in
    // the URL, since QUrl gives -1 for one that is left out.
    socket.connectToHost(QHostAddress(base.host()), quint16(base.port()));
    if (!socket.waitForConnected(10000))
        return {};
    // Nothing is flushed here: the waits inside readAnswer send the buffered bytes.
    socket.write(request);
    return readAnswer(socket);
}

// Builds the request by hand so that it can be written to many sockets at once. The length counts
// the bytes of the encoded JSON, not characters, and so has to be taken after encoding.
QByteArray jsonRequest(const QByteArray& path, const QJsonObject& fields)
{
    const QByteArray body = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray loginRequest(const QString& email, const QString& password)
{
    return jsonRequest("/api/v1/auth/login", {{"email", email}, {"password", password}});
}

// The request of the n-th caller of a burst that hashes a password.
using HashingRequest = QByteArray (*)(int n);

// The two constants belong together: the challenge is the unpadded base64url form of the
// verifier's SHA-256. Changing one alone makes the token exchange fail.
const QString kRfcVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
const QString kRfcChallenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
} // namespace

// Lets the function pointer type travel through a QTest data table. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(HashingRequest)

class TestDevpanelApi : public QObject {
    Q_OBJECT

private:
    // Owns the running panel. When a test assigns a new one, the new object is built before the
    // old one is destroyed, so for a moment both exist; the ports must therefore not be fixed
    // numbers.
    std::unique_ptr<PanelProcess> _panel;
    // Carries its token from call to call within a test; init clears it so that no test starts
    // signed in.
    HttpClient _http;
    // Not set back between tests, so the numbers grow over the whole run. Tests that need the
    // latest address again rebuild it from this counter.
    int _accounts = 0;

    // The counter is raised first, so the first address is user1 and the counter names the address
    // handed out last.
    QString freshEmail() { return QStringLiteral("user%1@example.com").arg(++_accounts); }

    // The last mail of a kind sent to an address.
    QJsonObject lastMail(const QString& to, const QString& kind)
    {
        // A separate client keeps the token of the shared one out of the admin call. The list is
        // walked to its end and later matches replace earlier ones. With no match the object is
        // empty, and its fields then read as empty strings.
        HttpClient admin(_panel->api());
        QJsonObject found;
        for (const QJsonValue& mail : admin.get("/dev/outbox").json().toArray()) {
            if (mail["to"].toString() == to && mail["kind"].toString() == kind)
                found = mail.toObject();
        }
        return found;
    }

    // Uses its own client, so the shared one does not become signed in; callers pass the returned
    // token on themselves. A failure only warns and returns an empty token, and the test then
    // fails at its next status check. Later sign-ins have to repeat the password set here.
    QString signUp(const QString& email, const QString& installationId = QStringLiteral("install-a"))
    {
        HttpClient client(_panel->api());
        const HttpResult r = client.post(
            "/api/v1/auth/register",
            {{"email", email}, {"password", "correct horse"}, {"name", "Ada"}, {"device", device(installationId)}});
        if (r.status != 201)
            qWarning() << "sign-up failed" << r.status << r.body;
        return r.dataObject()["token"].toString();
    }

    // Signs up, reads the code from the outbox and confirms it, in that order, since the mail
    // exists only after the sign-up. What comes back is the session token, not the address.
    QString verifiedAccount(const QString& email)
    {
        const QString token = signUp(email);
        HttpClient client(_panel->api());
        client.setToken(token);
        const HttpResult r =
            client.post("/api/v1/auth/email/verify", {{"code", lastMail(email, "verification")["code"].toString()}});
        if (r.status != 200)
            qWarning() << "verification failed" << r.status << r.body;
        return token;
    }

    // A body that is not an array is sent as an object, and a value that is neither becomes an
    // empty object. The JSON content type is needed: adminWritesNeedJson shows that the panel
    // refuses writes without it.
    HttpResult admin(const QString& path, const QJsonValue& body, const QByteArray& method = "POST")
    {
        HttpClient client(_panel->api());
        const QByteArray text =
            body.isArray() ? QJsonDocument(body.toArray()).toJson() : QJsonDocument(body.toObject()).toJson();
        return client.send(method, path, text, {{"Content-Type", "application/json"}});
    }

private slots:
    // The flags set the numbers the tests count on: a lockout after three failed sign-ins, two
    // devices per account and one blocked domain. Changing one here means changing the loops and
    // comparisons of those tests.
    void init()
    {
        // Every test gets its own panel: admin switches and throttles never leak across.
        _panel = std::make_unique<PanelProcess>(
            QStringList{"--login-attempts", "3", "--max-devices", "2", "--blocked-domains", "blocked.test"});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        // The token goes first and the base second; the panel picks its port anew on each start,
        // so the base of the test before would point at nothing.
        _http.setToken({});
        _http.setBase(_panel->api());
    }

    // Runs after a failed test as well, so a child process does not outlive its test.
    void cleanup() { _panel.reset(); }

    void helpListsEveryFlag_data()
    {
        // One row for each flag, so a missing one is reported by its own name and the others are
        // still checked.
        QTest::addColumn<QString>("flag");
        for (const char* flag :
             {"--listen", "--db", "--servers", "--ip-lookup-listen", "--no-ip-lookup", "--speed-test-listen",
              "--no-speed-test", "--oauth-listen", "--no-oauth", "--hash-cost", "--token-lifetime", "--exit-interface",
              "--exit-endpoint", "--blocked-domains", "--max-devices", "--heartbeat-timeout", "--demo-account",
              "--max-connections"})
            QTest::newRow(flag) << QString::fromLatin1(flag);
    }
    void helpListsEveryFlag()
    {
        QFETCH(QString, flag);
        // Runs the binary by itself, beside the panel init has started. The wait also fails when
        // the program cannot be started, which keeps the exit code check from reading a
        // meaningless 0.
        QProcess help;
        help.start(QStringLiteral(DEVPANEL_BINARY), {"--help"});
        QVERIFY(help.waitForFinished(10000));
        QCOMPARE(help.exitCode(), 0);
        QVERIFY(QString::fromUtf8(help.readAllStandardOutput()).contains(flag));
    }

    void startsOnlyWhenItCanServe_data()
    {
        // Each row is a command line the panel must refuse, with the exit code and a part of the
        // message. The texts between percent signs stand for values known only when the test runs,
        // a port in use and the path of a temporary file, and are filled in there.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("listen without port") << QStringList{"--listen", "nowhere"} << 2 << "--listen";
        QTest::newRow("unknown flag") << QStringList{"--colour"} << 2 << "colour";
        QTest::newRow("bad duration") << QStringList{"--token-lifetime", "soon"} << 2 << "--token-lifetime";
        QTest::newRow("weak demo password")
            << QStringList{"--demo-account", "a@example.com:short"} << 2 << "--demo-account";
        // /proc/version is a file and not a directory, so nothing can be created below it,
        // whatever rights the test runs with.
        QTest::newRow("unwritable file") << QStringList{"--db", "/proc/version/panel.sqlite"} << 1 << "cannot open";
        QTest::newRow("port in use") << QStringList{"--listen", "127.0.0.1:%busy%"} << 1 << "cannot listen";
        QTest::newRow("bad server list") << QStringList{"--servers", "%badservers%"} << 1 << "`country`";
        QTest::newRow("bad pool") << QStringList{"--address-pool", "10.0.0.0/31"} << 1 << "--address-pool";
        QTest::newRow("bad exit name") << QStringList{"--exit-interface", "a b"} << 1 << "--exit-interface";
        QTest::newRow("certificate without key") << QStringList{"--tls-cert", "cert.pem"} << 2 << "--tls-key";
        QTest::newRow("unreadable certificate")
            << QStringList{"--tls-cert", "/nonexistent/cert.pem", "--tls-key", "/nonexistent/key.pem"} << 1
            << "cannot read /nonexistent/cert.pem";
        // The server list serves as both certificate and key: it exists and can be read but holds
        // no PEM block, so the failure comes from the content and not from opening the file.
        QTest::newRow("no certificate in the file")
            << QStringList{"--tls-cert", "%badservers%", "--tls-key", "%badservers%"} << 1 << "no PEM certificate";
    }
    void startsOnlyWhenItCanServe()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Port 0 lets the system pick a free one. The server lives until the test function ends,
        // so the port stays taken while the panel tries it.
        QTcpServer busy;
        QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        QFile servers(dir.filePath("servers.json"));
        QVERIFY(servers.open(QIODevice::WriteOnly));
        // Valid JSON with an id and a name but no country, which is the field the expected message
        // names.
        servers.write("[{\"id\":\"a\",\"name\":\"A\"}]");
        // Closing writes the buffered text out before the child process opens the file.
        servers.close();
        // Works on the fetched copy of the row; the table itself keeps its placeholders.
        for (QString& argument : arguments) {
            argument.replace("%busy%", QString::number(busy.serverPort()));
            argument.replace("%badservers%", servers.fileName());
        }
        // A set of flags that would start on its own, with the other listeners off, so the row's
        // arguments are the only reason to stop. They are appended after these, and a row that
        // repeats --db or --listen relies on the later value being the one that is judged.
        QStringList all{"--db",
                        dir.filePath("p.sqlite"),
                        "--listen",
                        "127.0.0.1:0",
                        "--no-ip-lookup",
                        "--no-speed-test",
                        "--no-oauth",
                        "--hash-cost",
                        "min"};
        QProcess panel;
        panel.start(QStringLiteral(DEVPANEL_BINARY), all + arguments);
        // A panel that accepts the arguments goes on running, so the 10 s wait is what turns a
        // wrongly accepted row into a failure.
        QVERIFY(panel.waitForFinished(10000));
        QCOMPARE(panel.exitCode(), exitCode);
        const QString error = QString::fromLocal8Bit(panel.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void signUpVerifyAndSignIn()
    {
        const QString email = freshEmail();
        HttpResult r = _http.post(
            "/api/v1/auth/register",
            {{"email", email}, {"password", "correct horse"}, {"name", "Ada"}, {"device", device("install-a")}});
        QCOMPARE(r.status, 201);
        const QJsonObject session = r.dataObject();
        // The steps below follow one account from sign-up to a new sign-in and depend on their
        // order; the token and the mailed code are used further down.
        QVERIFY(session["token"].toString().size() > 40);
        QVERIFY(QDateTime::fromString(session["expiresAt"].toString(), Qt::ISODateWithMs).isValid());
        QCOMPARE(session["user"]["email"].toString(), email);
        QCOMPARE(session["user"]["emailVerified"].toBool(), false);
        QCOMPARE(session["device"]["installationId"].toString(), QStringLiteral("install-a"));
        // The device was sent with the platform DESKTOP and the model windows, and comes back as
        // WINDOWS: the panel does not simply echo the field.
        QCOMPARE(session["device"]["platform"].toString(), QStringLiteral("WINDOWS"));

        const QJsonObject mail = lastMail(email, "verification");
        QVERIFY2(QRegularExpression("^[0-9]{6}$").match(mail["code"].toString()).hasMatch(),
                 qPrintable(mail["code"].toString()));
        QVERIFY(QDateTime::fromString(mail["at"].toString(), Qt::ISODateWithMs).isValid());

        _http.setToken(session["token"].toString());
        // The session is valid but the address is not yet confirmed, so the refusal is a 403 with
        // its own code and not a 401.
        r = _http.post("/api/v1/vpn/tunnel", {{"protocol", "wireguard"}}, {{"Idempotency-Key", "k1"}});
        QCOMPARE(r.status, 403);
        QCOMPARE(r.code(), QStringLiteral("EMAIL_NOT_VERIFIED"));

        // The sign-up has just sent a mail, so asking for another at once is too soon and the
        // answer has to say when to come back.
        r = _http.post("/api/v1/auth/email/resend", {});
        QCOMPARE(r.status, 429);
        QCOMPARE(r.code(), QStringLiteral("RATE_LIMITED"));
        QVERIFY(!r.header("Retry-After").isEmpty());

        // The real code is six random digits and could itself be all zeros. In that case the
        // second constant is sent, so the wrong code differs from the real one on every run.
        const QString wrong =
            mail["code"].toString() == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        r = _http.post("/api/v1/auth/email/verify", {{"code", wrong}});
        QCOMPARE(r.status, 422);
        QCOMPARE(r.code(), QStringLiteral("VALIDATION_FAILED"));
        // The field's errors are a list, even for a single message.
        QVERIFY(r.json()["errors"]["code"].isArray());

        // The same code still works after the wrong guess above: one failed try must not use it
        // up.
        r = _http.post("/api/v1/auth/email/verify", {{"code", mail["code"].toString()}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.dataObject()["emailVerified"].toBool(), true);
        // The call refused with 429 a moment ago now succeeds, because a confirmed address needs
        // no further mail. The answer reports the confirmed state instead.
        r = _http.post("/api/v1/auth/email/resend", {});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.dataObject()["emailVerified"].toBool(), true);

        HttpClient anonymous(_panel->api());
        r = anonymous.post("/api/v1/auth/login", {{"email", email}, {"password", "wrong password"}});
        QCOMPARE(r.status, 401);
        QCOMPARE(r.code(), QStringLiteral("INVALID_CREDENTIALS"));
        // The address is sent in capitals: accounts are found without regard to case, while /me
        // below still returns it as it was typed at sign-up.
        r = anonymous.post(
            "/api/v1/auth/login",
            {{"email", email.toUpper()}, {"password", "correct horse"}, {"device", device("install-a")}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.dataObject()["user"]["emailVerified"].toBool(), true);

        HttpClient signedIn(_panel->api());
        signedIn.setToken(r.dataObject()["token"].toString());
        r = signedIn.get("/api/v1/me");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.dataObject()["email"].toString(), email);
        // The expiry travels in a header of the answer, so a client can learn it from an ordinary
        // call. The check is only a lower bound of 29 days from now.
        const QDateTime expiry =
            QDateTime::fromString(QString::fromLatin1(r.header("X-Token-Expires-At")), Qt::ISODateWithMs);
        QVERIFY(expiry > QDateTime::currentDateTimeUtc().addDays(29));
    }

    void badBodiesGetErrorBodies_data()
    {
        // An empty firstField means that the answer has no field errors to look at, as for a body
        // that could not be read at all.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("firstField");
        const auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
        QTest::newRow("bad e-mail") << json({{"email", "not-an-address"}, {"password", "long enough"}}) << 422
                                    << "VALIDATION_FAILED"
                                    << "email";
        QTest::newRow("short password") << json({{"email", "a@example.com"}, {"password", "short"}}) << 422
                                        << "VALIDATION_FAILED"
                                        << "password";
        QTest::newRow("missing password") << json({{"email", "a@example.com"}}) << 422 << "VALIDATION_FAILED"
                                          << "password";
        QTest::newRow("number as e-mail")
            << json({{"email", 5}, {"password", "long enough"}}) << 422 << "VALIDATION_FAILED"
            << "email";
        QTest::newRow("device not an object")
            << json({{"email", "a@example.com"}, {"password", "long enough"}, {"device", "pc"}}) << 422
            << "VALIDATION_FAILED"
            << "device";
        QTest::newRow("device without id") << json(
            {{"email", "a@example.com"}, {"password", "long enough"}, {"device", QJsonObject{{"platform", "DESKTOP"}}}})
                                           << 422 << "VALIDATION_FAILED"
                                           << "device";
        QTest::newRow("unknown field") << json(
            {{"email", "a@example.com"}, {"password", "long enough"}, {"admin", true}})
                                       << 422 << "VALIDATION_FAILED"
                                       << "admin";
        // The flag given in init names the parent domain; a mail address at a subdomain of it has
        // to be refused too.
        QTest::newRow("blocked domain") << json({{"email", "a@mail.blocked.test"}, {"password", "long enough"}}) << 422
                                        << "EMAIL_DOMAIN_BLOCKED"
                                        << "email";
        QTest::newRow("not JSON") << QByteArray("{email:") << 400 << "BAD_REQUEST"
                                  << "";
        QTest::newRow("array") << QByteArray("[1,2]") << 400 << "BAD_REQUEST"
                               << "";
        // About 70,000 bytes of well-formed JSON, so only the size can be the reason for the
        // refusal.
        QTest::newRow("oversized") << QByteArray("{\"name\":\"" + QByteArray(70000, 'x') + "\"}") << 413
                                   << "PAYLOAD_TOO_LARGE"
                                   << "";
    }
    void badBodiesGetErrorBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, firstField);
        // Goes through send and not post, because rows such as the broken JSON have to reach the
        // panel byte for byte.
        const HttpResult r = _http.send("POST", "/api/v1/auth/register", body, {{"Content-Type", "application/json"}});
        QCOMPARE(r.status, status);
        QCOMPARE(r.code(), code);
        QVERIFY(!r.json()["message"].toString().isEmpty());
        if (!firstField.isEmpty()) {
            // The client shows the first field's first message: order matters.
            const QByteArray errors = r.body.mid(r.body.indexOf("\"errors\":{") + 10);
            // The text before this point, "errors":{ with its quotes, is 10 characters long, hence
            // the offset above. The order is read from the raw bytes because QJsonObject sorts its
            // keys and would hide the order the panel wrote.
            QVERIFY2(errors.startsWith('"' + firstField.toLatin1() + '"'), r.body.constData());
            // The general message repeats the first message of the first field, so a client that
            // shows only one of them shows the same text.
            QCOMPARE(r.json()["message"].toString(), r.json()["errors"][firstField][0].toString());
        }
    }

    void tokensAreChecked_data()
    {
        // Two codes are told apart: a request without the header is merely not signed in, while a
        // header that is present but unusable, even one of another scheme, is an invalid token.
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QString>("code");
        QTest::newRow("none") << QByteArray() << "UNAUTHENTICATED";
        QTest::newRow("unknown") << QByteArray("Bearer tsr_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")
                                 << "INVALID_TOKEN";
        QTest::newRow("basic scheme") << QByteArray("Basic dXNlcjpwYXNz") << "INVALID_TOKEN";
        QTest::newRow("malformed") << QByteArray("Bearer a b;c") << "INVALID_TOKEN";
        QTest::newRow("empty bearer") << QByteArray("Bearer ") << "INVALID_TOKEN";
    }
    void tokensAreChecked()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(QString, code);
        QMap<QByteArray, QByteArray> headers;
        // The header is left out rather than sent empty, since an absent header and an empty
        // bearer expect different codes.
        if (!authorization.isEmpty())
            headers.insert("Authorization", authorization);
        // Three different paths, so that the check is seen to cover more than one route.
        for (const char* path : {"/api/v1/me", "/api/v1/servers", "/api/v1/devices"}) {
            const HttpResult r = _http.get(path, headers);
            QCOMPARE(r.status, 401);
            QCOMPARE(r.code(), code);
            // Only a session that was accepted has an expiry to report.
            QVERIFY(r.header("X-Token-Expires-At").isEmpty());
        }
    }

    void profileAndEntitlements()
    {
        _http.setToken(signUp(freshEmail()));
        // The country code is sent in small letters and comes back in capitals.
        HttpResult r = _http.patch("/api/v1/me", {{"name", "Grace Hopper"}, {"country", "nl"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.dataObject()["name"].toString(), QStringLiteral("Grace Hopper"));
        QCOMPARE(r.dataObject()["country"].toString(), QStringLiteral("NL"));
        // The null name is fine by itself; the country is a word and not a two-letter code, so the
        // change as a whole is refused.
        r = _http.patch("/api/v1/me", {{"name", QJsonValue()}, {"country", "Netherlands"}});
        QCOMPARE(r.status, 422);
        QCOMPARE(r.code(), QStringLiteral("VALIDATION_FAILED"));
        QVERIFY(r.json()["errors"]["country"].isArray());
        // A default QJsonValue is JSON null, which clears a field, while a field that is left out
        // is a different request.
        r = _http.patch("/api/v1/me", {{"name", QJsonValue()}, {"country", QJsonValue()}});
        QCOMPARE(r.status, 200);
        QVERIFY(r.dataObject()["name"].isNull());
        QVERIFY(r.dataObject()["country"].isNull());
        r = _http.get("/api/v1/me/entitlements");
        QCOMPARE(r.status, 200);
        // The number comes from --max-devices in init.
        QCOMPARE(r.dataObject()["maxDevices"].toInt(), 2);
    }

    void devicesAndTheirLimit()
    {
        const QString email = freshEmail();
        _http.setToken(signUp(email, "install-a"));
        // Registering the installation of the sign-up again finds its record: the answer is 200,
        // and it takes no second place, or the sign-in of install-b below would find none left.
        HttpResult r = _http.post("/api/v1/devices", device("install-a"));
        QCOMPARE(r.status, 200);
        const QString first = r.dataObject()["id"].toString();
        const auto signIn = [&](const QString& installation) {
            return _http.post("/api/v1/auth/login",
                              {{"email", email}, {"password", "correct horse"}, {"device", device(installation)}});
        };
        HttpClient second(_panel->api()), third(_panel->api());
        // This takes the second and last place. The session and the device id are kept, since both
        // are needed when the device is removed.
        r = signIn("install-b");
        const QString secondId = r.dataObject()["device"]["id"].toString();
        QVERIFY(!secondId.isEmpty() && secondId != first);
        second.setToken(r.dataObject()["token"].toString());

        r = _http.post("/api/v1/devices", device("install-c"));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.code(), QStringLiteral("DEVICE_LIMIT_REACHED"));
        // A sign-in from a third installation still works, without a device record.
        r = signIn("install-c");
        QCOMPARE(r.status, 200);
        QVERIFY(r.dataObject()["device"].isNull());
        third.setToken(r.dataObject()["token"].toString());
        // The session without a record does not get round the limit either.
        QCOMPARE(third.post("/api/v1/devices", device("install-c")).code(), QStringLiteral("DEVICE_LIMIT_REACHED"));

        r = _http.get("/api/v1/devices");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.data().toArray().size(), 2);
        // The shared client signed up from install-a, so exactly that record has to be marked as
        // current and the other must not be.
        for (const QJsonValue& d : r.data().toArray())
            QCOMPARE(d["current"].toBool(), d["id"].toString() == first);

        // An id that does not exist and one that is not a number get the same 404.
        QCOMPARE(_http.del("/api/v1/devices/999999").status, 404);
        QCOMPARE(_http.del("/api/v1/devices/abc").status, 404);
        QCOMPARE(_http.del("/api/v1/devices/" + secondId).status, 200);
        // Removing a device signs it out.
        QCOMPARE(second.get("/api/v1/me").status, 401);
        // The place freed by install-b is now open. The session that was without a device record
        // takes it, which brings the count back to two.
        QCOMPARE(third.post("/api/v1/devices", device("install-c")).status, 200);
        QCOMPARE(_http.get("/api/v1/me/entitlements").dataObject()["devicesUsed"].toInt(), 2);
    }

    void sessionsEndOneOrAll()
    {
        const QString email = verifiedAccount(freshEmail());
        Q_UNUSED(email);
        // The call above returns the token, so the address is rebuilt from the counter. No other
        // fresh address may be drawn in between, or this would name the wrong account.
        const QString address = QStringLiteral("user%1@example.com").arg(_accounts);
        QStringList tokens;
        // Sign-ins without a device give three independent sessions of one account and do not
        // touch the device limit.
        for (int i = 0; i < 3; ++i)
            tokens << _http.post("/api/v1/auth/login", {{"email", address}, {"password", "correct horse"}})
                          .dataObject()["token"]
                          .toString();
        HttpClient a(_panel->api()), b(_panel->api()), c(_panel->api());
        a.setToken(tokens[0]);
        b.setToken(tokens[1]);
        c.setToken(tokens[2]);
        // The singular path ends only the caller's own session, so the second one still works two
        // lines below.
        QCOMPARE(a.del("/api/v1/auth/session").status, 200);
        QCOMPARE(a.get("/api/v1/me").status, 401);
        QCOMPARE(b.get("/api/v1/me").status, 200);
        // The plural path ends the caller's session and those of the others, which is why the
        // third client is signed out without having asked.
        QCOMPARE(b.del("/api/v1/auth/sessions").status, 200);
        QCOMPARE(b.get("/api/v1/me").status, 401);
        QCOMPARE(c.get("/api/v1/me").status, 401);
    }

    void accountDeletion()
    {
        const QString email = freshEmail();
        _http.setToken(signUp(email));
        QCOMPARE(_http.del("/api/v1/me").status, 200);
        // The session ends with the account: the old token gets a 401 and not an empty profile.
        QCOMPARE(_http.get("/api/v1/me").status, 401);
        HttpClient anonymous(_panel->api());
        QCOMPARE(anonymous.post("/api/v1/auth/login", {{"email", email}, {"password", "correct horse"}}).status, 401);
        // The address is free again.
        QCOMPARE(anonymous.post("/api/v1/auth/register", {{"email", email}, {"password", "correct horse"}}).status,
                 201);
        // The second registration of the same address fails, which also shows that the one before
        // really created an account.
        QCOMPARE(anonymous.post("/api/v1/auth/register", {{"email", email}, {"password", "correct horse"}}).code(),
                 QStringLiteral("EMAIL_TAKEN"));
    }

    void failedSignInsAreLimited()
    {
        const QString email = verifiedAccount(freshEmail());
        // Rebuilt from the counter, since verifiedAccount returns a token; nothing may draw
        // another address in between.
        const QString address = QStringLiteral("user%1@example.com").arg(_accounts);
        Q_UNUSED(email);
        // Three wrong passwords use up the --login-attempts 3 of init, and each still gets the
        // ordinary 401. The fourth try below has the right password and is refused all the same,
        // so the lock does not depend on what is typed.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(_http.post("/api/v1/auth/login", {{"email", address}, {"password", "wrong password"}}).status,
                     401);
        const HttpResult r = _http.post("/api/v1/auth/login", {{"email", address}, {"password", "correct horse"}});
        QCOMPARE(r.status, 429);
        QCOMPARE(r.code(), QStringLiteral("RATE_LIMITED"));
        QVERIFY(r.header("Retry-After").toInt() > 0);
    }

    void suspendedAccounts()
    {
        const QString email = freshEmail();
        _http.setToken(signUp(email));
        // The session stays open and is answered with 403 rather than 401. A client can thus tell
        // a suspended account from a token that has ended.
        QCOMPARE(admin("/dev/accounts/suspend", QJsonObject{{"email", email}, {"suspended", true}}).status, 200);
        HttpResult r = _http.get("/api/v1/me");
        QCOMPARE(r.status, 403);
        QCOMPARE(r.code(), QStringLiteral("ACCOUNT_SUSPENDED"));
        HttpClient anonymous(_panel->api());
        r = anonymous.post("/api/v1/auth/login", {{"email", email}, {"password", "correct horse"}});
        QCOMPARE(r.status, 403);
        QCOMPARE(r.code(), QStringLiteral("ACCOUNT_SUSPENDED"));
        QCOMPARE(admin("/dev/accounts/suspend", QJsonObject{{"email", email}, {"suspended", false}}).status, 200);
        // The same token works again after the suspension is lifted, so the session was kept all
        // along.
        QCOMPARE(_http.get("/api/v1/me").status, 200);
        QCOMPARE(admin("/dev/accounts/suspend", QJsonObject{{"email", "nobody@example.com"}}).status, 404);
    }

    void adminWritesNeedJson()
    {
        // The body is valid JSON and only its content type is wrong. A web page can post
        // text/plain to another site without a preflight, while application/json needs one, so
        // this rule keeps pages in a browser away from the switches.
        const HttpResult r =
            _http.send("POST", "/dev/maintenance", "{\"enabled\":true}", {{"Content-Type", "text/plain"}});
        QCOMPARE(r.status, 415);
        // The switch is still off: the refused write had no effect.
        QCOMPARE(_http.get("/api/v1/bootstrap").dataObject()["maintenance"]["enabled"].toBool(), false);
    }

    void bootstrapEtagFollowsTheSwitches()
    {
        HttpResult r = _http.get("/api/v1/bootstrap?platform=DESKTOP&build=5");
        QCOMPARE(r.status, 200);
        const QByteArray etag = r.header("ETag");
        // An entity tag is a quoted string, and the quotes have to be sent back with it.
        QVERIFY(etag.startsWith('"'));
        // The same query has to be repeated, because the answer depends on the platform and the
        // build. An unchanged answer comes as 304 with no body and the same tag.
        r = _http.get("/api/v1/bootstrap?platform=DESKTOP&build=5", {{"If-None-Match", etag}});
        QCOMPARE(r.status, 304);
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.header("ETag"), etag);

        // A switch changes what bootstrap says, so the old tag must stop matching; otherwise a
        // client that polls with it would not learn of the maintenance.
        QCOMPARE(admin("/dev/maintenance", QJsonObject{{"enabled", true}, {"message", "Back soon"}}).status, 200);
        r = _http.get("/api/v1/bootstrap?platform=DESKTOP&build=5", {{"If-None-Match", etag}});
        QCOMPARE(r.status, 200);
        QVERIFY(r.header("ETag") != etag);
        QCOMPARE(r.dataObject()["maintenance"]["enabled"].toBool(), true);
        QCOMPARE(r.dataObject()["maintenance"]["message"].toString(), QStringLiteral("Back soon"));

        // The switch itself is off and only the minimum build asks for an update: build 5 lies
        // below 6 and must update, build 6 is just enough.
        QCOMPARE(admin("/dev/update", QJsonObject{{"required", false}, {"minimumBuild", 6}}).status, 200);
        QCOMPARE(_http.get("/api/v1/bootstrap?build=5").dataObject()["update"]["required"].toBool(), true);
        QCOMPARE(_http.get("/api/v1/bootstrap?build=6").dataObject()["update"]["required"].toBool(), false);
        // Now the switch is on, and build 6 has to update although it meets the minimum.
        QCOMPARE(admin("/dev/update", QJsonObject{{"required", true}}).status, 200);
        QCOMPARE(_http.get("/api/v1/bootstrap?build=6").dataObject()["update"]["required"].toBool(), true);
    }

    void catalogueEtagAndEdits()
    {
        _http.setToken(signUp(freshEmail()));
        HttpResult r = _http.get("/api/v1/servers?protocol=wireguard");
        QCOMPARE(r.status, 200);
        // A panel started without a server list has a catalogue of its own with at least five
        // entries.
        QVERIFY(r.data().toArray().size() >= 5);
        const QJsonObject server = r.data().toArray().first().toObject();
        QVERIFY(!server["id"].toString().isEmpty());
        QCOMPARE(server["country"]["code"].toString().size(), 2);
        QVERIFY(server["protocols"].toArray().contains("wireguard"));
        QVERIFY(!r.header("X-Token-Expires-At").isEmpty());
        const QByteArray etag = r.header("ETag");
        // The header holds a list, and the matching tag is the second one, in its weak form W/.
        // The panel has to search the list and compare the tags without regard to that mark.
        r = _http.get("/api/v1/servers?protocol=wireguard", {{"If-None-Match", "\"other\", W/" + etag}});
        QCOMPARE(r.status, 304);
        // A 304 tells the expiry of the token too, so a client with a cached list still gets it.
        QVERIFY(!r.header("X-Token-Expires-At").isEmpty());

        const QJsonArray edited{QJsonObject{{"id", "xx-one"},
                                            {"name", "Only One"},
                                            {"hostname", "one.example"},
                                            {"country", QJsonObject{{"code", "FR"}, {"name", "France"}}},
                                            {"city", "Paris"},
                                            {"loadPercent", 10}}};
        // The PUT replaces the whole catalogue rather than adding to it: the list has one entry
        // afterwards, and the old tag no longer matches.
        QCOMPARE(admin("/dev/servers", edited, "PUT").status, 200);
        r = _http.get("/api/v1/servers?protocol=wireguard", {{"If-None-Match", etag}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.data().toArray().size(), 1);
        // The edited entry sent no flag; it is made from the country code, FR giving the two
        // regional letters F and R.
        QCOMPARE(r.data()[0]["country"]["flag"].toString(), QStringLiteral("🇫🇷"));
        // With a single server left, the recommendation can only be that one.
        QCOMPARE(_http.get("/api/v1/servers/recommended").dataObject()["id"].toString(), QStringLiteral("xx-one"));

        r = admin("/dev/servers", QJsonArray{QJsonObject{{"id", "bad id!"}}}, "PUT");
        QCOMPARE(r.status, 422);
        QCOMPARE(r.code(), QStringLiteral("VALIDATION_FAILED"));
    }

    void provisioningIsIdempotent()
    {
        // The demo account exists as soon as the panel runs and may set up tunnels, so the test
        // needs neither a sign-up nor a mailed code.
        _http.setToken(_http.post("/api/v1/auth/login", {{"email", "demo@tessaro.test"}, {"password", "tessaro-demo"}})
                           .dataObject()["token"]
                           .toString());
        // The key names this attempt. The same key comes back three times below: with the same
        // body, with another body, and after the tunnel has been replaced and released.
        HttpResult first = _http.post("/api/v1/vpn/tunnel", {{"serverId", "de-fra-1"}, {"protocol", "wireguard"}},
                                      {{"Idempotency-Key", "0123abcd"}});
        QCOMPARE(first.status, 201);
        const QJsonObject tunnel = first.dataObject();
        const QString config = tunnel["config"].toString();
        // The address is matched only up to its last number, which the panel hands out. On failure
        // the missing text itself is the message.
        for (const char* line : {"[Interface]", "PrivateKey = ", "Address = 10.66.0.", "DNS = ", "[Peer]",
                                 "PublicKey = ", "AllowedIPs = 0.0.0.0/0, ::/0",
                                 "Endpoint = de-fra-1.vpn.tessaro.test:51820", "PersistentKeepalive = 25"})
            QVERIFY2(config.contains(QLatin1String(line)), line);
        QCOMPARE(tunnel["peer"]["endpoint"].toString(), QStringLiteral("de-fra-1.vpn.tessaro.test:51820"));
        QCOMPARE(tunnel["server"]["id"].toString(), QStringLiteral("de-fra-1"));
        QCOMPARE(tunnel["protocol"].toString(), QStringLiteral("wireguard"));

        HttpResult again = _http.post("/api/v1/vpn/tunnel", {{"serverId", "de-fra-1"}, {"protocol", "wireguard"}},
                                      {{"Idempotency-Key", "0123abcd"}});
        QCOMPARE(again.status, 201);
        // Compared byte for byte: the configuration holds a private key, so an answer made anew
        // would differ.
        QCOMPARE(again.body, first.body);
        // The same key with a different body is a mistake of the caller and must not be answered
        // with the stored tunnel.
        HttpResult reused =
            _http.post("/api/v1/vpn/tunnel", {{"serverId", "nl-ams-1"}}, {{"Idempotency-Key", "0123abcd"}});
        QCOMPARE(reused.status, 422);
        QCOMPARE(reused.code(), QStringLiteral("IDEMPOTENCY_KEY_REUSED"));

        // A new key makes a new tunnel with a new configuration, which takes the place of the
        // first. No server is named, so the panel chooses one.
        HttpResult fresh =
            _http.post("/api/v1/vpn/tunnel", {{"protocol", "wireguard"}}, {{"Idempotency-Key", "fedc9876"}});
        QCOMPARE(fresh.status, 201);
        QVERIFY(fresh.dataObject()["config"].toString() != config);
        QVERIFY(!fresh.dataObject()["server"]["id"].toString().isEmpty());

        // The heartbeat sends no tunnel id; it goes to the tunnel the session has now. Hence the
        // same call gives 404 after the release below.
        HttpResult beat = _http.post("/api/v1/vpn/tunnel/heartbeat", {});
        QCOMPARE(beat.status, 200);
        // Qt reports any JSON number as a double, so this only asks that the counter is a number
        // and not a string or null.
        QVERIFY(beat.dataObject()["transfer"]["rxBytes"].isDouble());
        QVERIFY(
            QDateTime::fromString(beat.dataObject()["transfer"]["measuredAt"].toString(), Qt::ISODateWithMs).isValid());
        HttpResult released = _http.del("/api/v1/vpn/tunnel");
        QCOMPARE(released.status, 200);
        QCOMPARE(released.dataObject()["released"].toBool(), true);
        beat = _http.post("/api/v1/vpn/tunnel/heartbeat", {});
        QCOMPARE(beat.status, 404);
        QCOMPARE(beat.code(), QStringLiteral("NO_ACTIVE_TUNNEL"));
        // A replay after the release would hand out a configuration no exit accepts.
        HttpResult replay =
            _http.post("/api/v1/vpn/tunnel", {{"protocol", "wireguard"}}, {{"Idempotency-Key", "fedc9876"}});
        QCOMPARE(replay.status, 404);
        QCOMPARE(replay.code(), QStringLiteral("NO_ACTIVE_TUNNEL"));
        // So would the replay of a tunnel another provisioning has replaced.
        HttpResult replaced = _http.post("/api/v1/vpn/tunnel", {{"serverId", "de-fra-1"}, {"protocol", "wireguard"}},
                                         {{"Idempotency-Key", "0123abcd"}});
        QCOMPARE(replaced.status, 404);
        QCOMPARE(replaced.code(), QStringLiteral("NO_ACTIVE_TUNNEL"));
    }

    void provisioningFailures_data()
    {
        // An empty array leaves the panel's own catalogue in place; an array with entries replaces
        // it before the request.
        QTest::addColumn<QJsonArray>("servers");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Valid as a catalogue entry but without a hostname, so the server can be listed and yet
        // no endpoint can be made for it.
        const QJsonObject noHost{
            {"id", "nohost"}, {"name", "No host"}, {"country", QJsonObject{{"code", "DE"}, {"name", "Germany"}}}};
        QTest::newRow("unknown server") << QJsonArray() << QJsonObject{{"serverId", "nowhere"}} << 404
                                        << "NO_SERVER_AVAILABLE";
        // The single null stands for a catalogue that is emptied on purpose, which a plain empty
        // array could not express here. With nothing to choose from the status is 503, while a
        // named server that is unknown gives 404 with the same code.
        QTest::newRow("empty catalogue") << QJsonArray{QJsonValue()} << QJsonObject{} << 503 << "NO_SERVER_AVAILABLE";
        QTest::newRow("server without endpoint")
            << QJsonArray{noHost} << QJsonObject{{"serverId", "nohost"}} << 503 << "PROVISIONING_FAILED";
        QTest::newRow("other protocol") << QJsonArray() << QJsonObject{{"protocol", "openvpn"}} << 422
                                        << "VALIDATION_FAILED";
    }
    void provisioningFailures()
    {
        QFETCH(QJsonArray, servers);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        if (!servers.isEmpty()) {
            QJsonArray list;
            for (const QJsonValue& s : servers) {
                // Drops the null marker: the list sent to the panel is then empty, and the other
                // rows pass unchanged.
                if (s.isObject())
                    list.append(s);
            }
            QCOMPARE(admin("/dev/servers", list, "PUT").status, 200);
        }
        _http.setToken(_http.post("/api/v1/auth/login", {{"email", "demo@tessaro.test"}, {"password", "tessaro-demo"}})
                           .dataObject()["token"]
                           .toString());
        const HttpResult r = _http.post("/api/v1/vpn/tunnel", body, {{"Idempotency-Key", "key-1"}});
        QCOMPARE(r.status, status);
        QCOMPARE(r.code(), code);
    }

    void attestationWithTheBrowserChallenge()
    {
        // Sign-ups need an attestation token from here on. The switch belongs to this test's own
        // panel.
        QCOMPARE(admin("/dev/attestation", QJsonObject{{"required", true}, {"method", "TURNSTILE"}}).status, 200);
        const QJsonObject attestation =
            _http.get("/api/v1/bootstrap").dataObject()["security"]["attestation"].toObject();
        QCOMPARE(attestation["required"].toBool(), true);
        QCOMPARE(attestation["method"].toString(), QStringLiteral("TURNSTILE"));
        const QUrl challenge(attestation["challengeUrl"].toString());
        QVERIFY(challenge.isValid());

        // The same address is used for two refused tries and then for the one that succeeds, which
        // shows that a refused sign-up does not occupy it.
        const QJsonObject signUpBody{{"email", freshEmail()}, {"password", "correct horse"}};
        HttpResult r = _http.post("/api/v1/auth/register", signUpBody);
        QCOMPARE(r.status, 403);
        QCOMPARE(r.code(), QStringLiteral("ATTESTATION_REQUIRED"));
        QJsonObject withBogus = signUpBody;
        // A token of the right type that the panel did not issue is treated like a missing one.
        withBogus["attestation"] = QJsonObject{{"type", "TURNSTILE"}, {"token", "made-up"}};
        QCOMPARE(_http.post("/api/v1/auth/register", withBogus).code(), QStringLiteral("ATTESTATION_REQUIRED"));

        // The page refuses to send the browser anywhere but back to this machine.
        QUrl evil = challenge;
        evil.setQuery("redirect_uri=https%3A%2F%2Fevil.example%2Fx&state=s");
        QCOMPARE(_http.get(evil.toString()).status, 400);

        QUrl page = challenge;
        // The return address has a query of its own, and the state contains a plus sign, both
        // percent-encoded. They are the cases a careless joining of the two parts would damage.
        page.setQuery("redirect_uri=http%3A%2F%2F127.0.0.1%3A4567%2Fturnstile%3Fkeep%3D1&state=abc%2B1");
        r = _http.get(page.toString());
        QCOMPARE(r.status, 200);
        QVERIFY(r.header("Content-Type").startsWith("text/html"));
        // Sends what the page's form would send. The client hands back the 302 itself instead of
        // following it, so no listener is needed at the return address.
        r = _http.form(challenge.toString(),
                       {{"redirect_uri", "http://127.0.0.1:4567/turnstile?keep=1"}, {"state", "abc+1"}});
        QCOMPARE(r.status, 302);
        const QUrl back(QString::fromLatin1(r.header("Location")));
        QCOMPARE(back.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(back.port(), 4567);
        const QUrlQuery query(back);
        // The plus sign has to come back as a plus sign and not as a space; full decoding turns
        // its percent-encoded form into the character again.
        QCOMPARE(query.queryItemValue("state", QUrl::FullyDecoded), QStringLiteral("abc+1"));
        // The query that was already in the return address is still there beside the parts the
        // panel added.
        QCOMPARE(query.queryItemValue("keep"), QStringLiteral("1"));
        const QString token = query.queryItemValue("token", QUrl::FullyDecoded);
        QVERIFY(!token.isEmpty());

        QJsonObject attested = signUpBody;
        attested["attestation"] = QJsonObject{{"type", "TURNSTILE"}, {"token", token}};
        QCOMPARE(_http.post("/api/v1/auth/register", attested).status, 201);
        // A new address, so the refusal can only come from the token having been used once already
        // and not from the address being taken.
        attested["email"] = freshEmail();
        QCOMPARE(_http.post("/api/v1/auth/register", attested).code(), QStringLiteral("ATTESTATION_REQUIRED"));
    }

    void passwordResetThroughTheOutbox()
    {
        const QString email = verifiedAccount(freshEmail());
        Q_UNUSED(email);
        // The address is rebuilt from the counter, because the call above returns the session
        // token.
        const QString address = QStringLiteral("user%1@example.com").arg(_accounts);
        HttpClient old(_panel->api());
        // A session opened before the reset, kept aside to show further down that the reset ends
        // it.
        old.setToken(_http.post("/api/v1/auth/login", {{"email", address}, {"password", "correct horse"}})
                         .dataObject()["token"]
                         .toString());
        QCOMPARE(_http.post("/api/v1/auth/password/forgot", {{"email", address}}).status, 200);
        // Unknown addresses get the same answer and no mail.
        QCOMPARE(_http.post("/api/v1/auth/password/forgot", {{"email", "nobody@example.com"}}).status, 200);
        QVERIFY(lastMail("nobody@example.com", "reset").isEmpty());

        // The link is what the user would click: its page has to open, and the token for the reset
        // is taken from its query.
        const QUrl link(lastMail(address, "reset")["link"].toString());
        QCOMPARE(link.path(), QStringLiteral("/reset-password"));
        QCOMPARE(_http.get(link.toString()).status, 200);
        const QString token = QUrlQuery(link).queryItemValue("token");
        HttpResult r = _http.post("/api/v1/auth/password/reset", {{"token", token}, {"password", "new secret 1"}});
        QCOMPARE(r.status, 200);
        // The link works once. The last check below signs in with the password of the first reset,
        // so this second one changed nothing.
        QCOMPARE(_http.post("/api/v1/auth/password/reset", {{"token", token}, {"password", "new secret 2"}}).status,
                 422);
        QCOMPARE(old.get("/api/v1/me").status, 401);
        // This wrong password and the sign-in after it come from one caller; a single failure
        // stays below the limit of three set in init.
        QCOMPARE(_http.post("/api/v1/auth/login", {{"email", address}, {"password", "correct horse"}}).status, 401);
        QCOMPARE(_http.post("/api/v1/auth/login", {{"email", address}, {"password", "new secret 1"}}).status, 200);
    }

    void telemetryBatches()
    {
        _http.setToken(signUp(freshEmail()));
        QJsonArray events;
        events.append(QJsonObject{{"name", "app.opened"}, {"occurredAt", "2026-01-01T10:00:00.000Z"}});
        // The second event has a time with microseconds and carries properties; the first has
        // milliseconds and none. Both forms are accepted.
        events.append(QJsonObject{{"name", "servers.selected"},
                                  {"occurredAt", "2026-01-01T10:00:01.000123Z"},
                                  {"properties", QJsonObject{{"serverId", "de-fra-1"}, {"country", "DE"}}}});
        HttpResult r = _http.post("/api/v1/telemetry/events", {{"events", events}, {"deviceId", "1"}});
        QCOMPARE(r.status, 202);
        QCOMPARE(r.dataObject()["accepted"].toInt(), 2);
        // The stored events are read back through an admin path in the order they were sent, so
        // index 1 is the event with properties.
        const QJsonArray stored = _http.get("/dev/telemetry").json().toArray();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[1]["properties"]["country"].toString(), QStringLiteral("DE"));

        QJsonArray tooMany;
        // A batch of 101 events is refused as a whole, although each event by itself is the one
        // accepted above.
        for (int i = 0; i < 101; ++i)
            tooMany.append(events[0]);
        QCOMPARE(_http.post("/api/v1/telemetry/events", {{"events", tooMany}}).status, 422);
        // A list entry that is not an object and, below, a value that is not a list both get the
        // validation error.
        QCOMPARE(_http.post("/api/v1/telemetry/events", {{"events", QJsonArray{5}}}).status, 422);
        QCOMPARE(_http.post("/api/v1/telemetry/events", {{"events", "all"}}).status, 422);
    }

    void ipLookupAndSpeedTest()
    {
        HttpResult r = _http.get(_panel->ipLookup().resolved(QUrl("/json")).toString());
        QCOMPARE(r.status, 200);
        const QJsonObject info = r.json().toObject();
        QCOMPARE(info["success"].toBool(), true);
        QCOMPARE(info["ip"].toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(info["country_code"].toString(), QStringLiteral("PT"));
        // Only the types are checked here, since the values are free, but a client reading numbers
        // must not meet strings.
        QVERIFY(info["timezone"]["id"].isString());
        QVERIFY(info["latitude"].isDouble());
        QVERIFY(info["connection"]["asn"].isDouble());

        const QUrl speed = _panel->speedTest();
        r = _http.get(speed.resolved(QUrl("/__down?bytes=123456")).toString());
        QCOMPARE(r.status, 200);
        // The size has to match to the byte, because a speed is worked out from the bytes
        // received.
        QCOMPARE(r.body.size(), 123456);
        QCOMPARE(_http.get(speed.resolved(QUrl("/__down?bytes=-1")).toString()).status, 400);
        QCOMPARE(_http.get(speed.resolved(QUrl("/__down?bytes=lots")).toString()).status, 400);
        // The content does not matter; the answer reports how many bytes arrived.
        r = _http.send("POST", speed.resolved(QUrl("/__up")).toString(), QByteArray(250000, '\0'),
                       {{"Content-Type", "application/octet-stream"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json()["received"].toInt(), 250000);
        // HEAD and GET are both tried, as a connectivity check may use either.
        QCOMPARE(_http.send("HEAD", speed.resolved(QUrl("/generate_204")).toString()).status, 204);
        QCOMPARE(_http.get(speed.resolved(QUrl("/generate_204")).toString()).status, 204);
    }

    void oauthWithPkceAndIdentityExchange()
    {
        const QUrl oauth = _panel->oauth();
        // The port is part of the return address and is checked again in the redirect.
        const QString redirect = QStringLiteral("http://localhost:45678");
        QUrl authorize = oauth.resolved(QUrl("/oauth/authorize"));
        QUrlQuery q;
        q.addQueryItem("client_id", "desktop-client");
        q.addQueryItem("redirect_uri", redirect);
        q.addQueryItem("response_type", "code");
        q.addQueryItem("scope", "openid email profile");
        q.addQueryItem("code_challenge", kRfcChallenge);
        q.addQueryItem("code_challenge_method", "S256");
        q.addQueryItem("state", "state-1");
        q.addQueryItem("prompt", "select_account");
        authorize.setQuery(q);
        // The GET only shows the page. A code is given out when its form is posted, which the
        // helper below does.
        QCOMPARE(_http.get(authorize.toString()).status, 200);

        // Stands for the user pressing a button on the page. The challenge is sent again with the
        // form, so the code that results is tied to it.
        const auto approve = [&](const QString& decision) {
            return _http.form(oauth.resolved(QUrl("/oauth/authorize")).toString(),
                              {{"client_id", "desktop-client"},
                               {"redirect_uri", redirect},
                               {"state", "state-1"},
                               {"code_challenge", kRfcChallenge},
                               {"email", "g.user@example.com"},
                               {"name", "G User"},
                               {"decision", decision}});
        };
        // The refusal is a redirect too, with an error in place of a code, so the waiting client
        // learns of it.
        HttpResult r = approve("deny");
        QCOMPARE(r.status, 302);
        QCOMPARE(QUrlQuery(QUrl(QString::fromLatin1(r.header("Location")))).queryItemValue("error"),
                 QStringLiteral("access_denied"));

        // Takes the code from the redirect; it is empty when the redirect has none.
        const auto codeFrom = [](const HttpResult& result) {
            return QUrlQuery(QUrl(QString::fromLatin1(result.header("Location"))))
                .queryItemValue("code", QUrl::FullyDecoded);
        };
        r = approve("allow");
        QCOMPARE(r.status, 302);
        const QUrl back(QString::fromLatin1(r.header("Location")));
        QCOMPARE(back.port(), 45678);
        QCOMPARE(QUrlQuery(back).queryItemValue("state"), QStringLiteral("state-1"));
        const QString code = codeFrom(r);

        // The redirect address and the client id repeat those of the approval. Only the code and
        // the verifier vary, so a refusal below comes from one of these two.
        const auto token = [&](const QString& c, const QString& verifier) {
            return _http.form(oauth.resolved(QUrl("/oauth/token")).toString(),
                              {{"grant_type", "authorization_code"},
                               {"code", c},
                               {"client_id", "desktop-client"},
                               {"redirect_uri", redirect},
                               {"code_verifier", verifier}});
        };
        // The published example pair of the PKCE standard verifies.
        r = token(code, kRfcVerifier);
        QCOMPARE(r.status, 200);
        const QString googleToken = r.json()["id_token"].toString();
        QVERIFY(!googleToken.isEmpty());
        // A code is good for a single exchange, even with the right verifier.
        QCOMPARE(token(code, kRfcVerifier).json()["error"].toString(), QStringLiteral("invalid_grant"));
        // A fresh code is needed, since the first is used up and would fail for that reason alone.
        // The verifier gets a new first letter, e for d, in a copy because the constant must stay
        // as it is.
        QCOMPARE(token(codeFrom(approve("allow")), QString(kRfcVerifier).replace(0, 1, "e")).json()["error"].toString(),
                 QStringLiteral("invalid_grant"));

        const QUrl exchange = oauth.resolved(QUrl("/identity/exchange"));
        // The inner body is a form-encoded string inside a JSON field, not a nested object.
        const QJsonObject body{{"postBody", "id_token=" + googleToken + "&providerId=google.com"},
                               {"requestUri", "http://localhost"},
                               {"returnIdpCredential", true},
                               {"returnSecureToken", true}};
        // The wrong key is tried first with the very body that succeeds next, so only the key can
        // be the cause.
        QCOMPARE(_http.post(exchange.toString() + "?key=wrong-key", body).status, 400);
        r = _http.post(exchange.toString() + "?key=devpanel-firebase-key", body);
        QCOMPARE(r.status, 200);
        const QString idToken = r.json()["idToken"].toString();
        // The name typed into the approval form has passed through both tokens to here.
        QCOMPARE(r.json()["displayName"].toString(), QStringLiteral("G User"));

        // There was no sign-up for this address: the exchange itself makes the account, and it
        // counts as verified without a mailed code. The provisioning tests depend on that kind of
        // state.
        r = _http.post("/api/v1/auth/social",
                       {{"provider", "FIREBASE"}, {"idToken", idToken}, {"device", device("install-g")}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.dataObject()["user"]["email"].toString(), QStringLiteral("g.user@example.com"));
        QCOMPARE(r.dataObject()["user"]["emailVerified"].toBool(), true);
        r = _http.post("/api/v1/auth/social", {{"provider", "FIREBASE"}, {"idToken", "forged"}});
        QCOMPARE(r.status, 401);
    }

    void stopsCleanlyOnTerm()
    {
        // An answer first, so that the stop meets a panel that is really serving.
        QCOMPARE(_http.get("/api/v1/bootstrap").status, 200);
        // Zero is the exit code of an orderly end; the log line below shows that the panel noticed
        // the request to stop.
        QCOMPARE(_panel->stop(), 0);
        QVERIFY(_panel->log().contains("Panel: stopping"));
    }

    void requestHeadsAreJudgedBeforeTheirBodies_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("code");
        // Shared beginning without the blank line; each row adds its headers and, but for the
        // endless head, the line that ends them.
        const QByteArray login =
            "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        QTest::newRow("body over the route's limit") << login + "Content-Length: 600000000\r\n\r\n"
                                                     << 413 << QByteArray("PAYLOAD_TOO_LARGE");
        // 1048577 is 1024 * 1024 + 1, one byte over 1 MiB. This route has a larger limit than the
        // sign-in, so it gets a row of its own.
        QTest::newRow("server list over its larger limit")
            << QByteArray("PUT /dev/servers HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: application/json\r\nContent-Length: 1048577\r\n\r\n")
            << 413 << QByteArray("PAYLOAD_TOO_LARGE");
        QTest::newRow("negative length") << login + "Content-Length: -1\r\n\r\n" << 400 << QByteArray("BAD_REQUEST");
        // Two lengths are refused even when they agree, and so is a list in one header below,
        // because a reader that picks one could disagree with another about where the body ends.
        QTest::newRow("length twice") << login + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n"
                                      << 400 << QByteArray("BAD_REQUEST");
        QTest::newRow("length list") << login + "Content-Length: 2, 2\r\n\r\n" << 400 << QByteArray("BAD_REQUEST");
        // Here two headers describe the end of the body in different ways. Chunked alone, in the
        // next row, is clear enough but not supported and so gets 411.
        QTest::newRow("length beside chunked") << login + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               << 400 << QByteArray("BAD_REQUEST");
        QTest::newRow("chunked alone") << login + "Transfer-Encoding: chunked\r\n\r\n"
                                       << 411 << QByteArray("LENGTH_REQUIRED");
        QTest::newRow("folded header") << login + "X-Note: a\r\n  b\r\nContent-Length: 2\r\n\r\n"
                                       << 400 << QByteArray("BAD_REQUEST");
        QTest::newRow("space before the colon") << login + "Content-Length : 2\r\n\r\n"
                                                << 400 << QByteArray("BAD_REQUEST");
        // 40 * 1024 = 40,960 bytes of padding in a head that is otherwise complete.
        QTest::newRow("head over the cap")
            << login + "X-Pad: " + QByteArray(40 * 1024, 'a') + "\r\nContent-Length: 2\r\n\r\n"
            << 431 << QByteArray("HEADERS_TOO_LARGE");
        // The same padding but no blank line, so the panel has to answer on the size so far and
        // cannot wait for the head to end.
        QTest::newRow("endless head") << login + "X-Pad: " + QByteArray(40 * 1024, 'a') << 431
                                      << QByteArray("HEADERS_TOO_LARGE");
    }
    void requestHeadsAreJudgedBeforeTheirBodies()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QFETCH(QByteArray, code);
        // Only the head is sent: the answer cannot have waited for a body.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(_panel->api().port()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write(head);
        const RawAnswer answer = readAnswer(socket);
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.body.contains(code), answer.body.constData());
        // The connection cannot be used again: bytes of a body that was not read would be taken
        // for the next request.
        QCOMPARE(answer.header("Connection"), QByteArray("close"));
        // The panel may already have hung up while the answer was being read. The signal has then
        // been sent, and a spy set up now would wait for it in vain.
        if (socket.state() == QAbstractSocket::ConnectedState) {
            QSignalSpy closed(&socket, &QTcpSocket::disconnected);
            QVERIFY(closed.wait(10000));
        }
        // Other callers are still served after the refusal.
        QCOMPARE(_http.get("/api/v1/bootstrap").status, 200);
    }

    void laterRequestsOnAConnectionAreJudgedToo()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(_panel->api().port()));
        QVERIFY(socket.waitForConnected(10000));
        // Each answer is read before the next request goes out, because readAnswer drops bytes
        // beyond the answer it returns.
        socket.write(loginRequest("demo@tessaro.test", "tessaro-demo"));
        QCOMPARE(readAnswer(socket).status, 200);
        socket.write(loginRequest("demo@tessaro.test", "tessaro-demo"));
        QCOMPARE(readAnswer(socket).status, 200);
        // The third request on a connection that has behaved well so far: the checks must not be
        // limited to the first head.
        socket.write("POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 600000000\r\n\r\n");
        QCOMPARE(readAnswer(socket).status, 413);
    }

    void idleConnectionsAreClosed_data()
    {
        // Each row stops at another point: before the first byte, inside the head, inside the
        // body, and after a complete exchange.
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("silent") << QByteArray();
        QTest::newRow("head never finished") << QByteArray("GET /api/v1/bootstrap HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QTest::newRow("body never sent") << QByteArray(
            "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 20\r\n\r\n{");
        QTest::newRow("kept alive after an answer")
            << QByteArray("GET /api/v1/bootstrap HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    void idleConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        // A timeout of 300 ms replaces the usual one, so the wait below stays short. The shared
        // client still points at the panel of init and is not used here.
        _panel = std::make_unique<PanelProcess>(QStringList{"--idle-timeout", "300ms"});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        QTcpSocket socket;
        // Set up before connecting, so a close that comes early is not missed.
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        socket.connectToHost(QHostAddress::LocalHost, quint16(_panel->api().port()));
        QVERIFY(socket.waitForConnected(10000));
        // For the silent row this writes nothing. In the last row an answer does arrive; it is
        // left unread, as only the close matters.
        socket.write(sent);
        QVERIFY(closed.wait(20000));
        // Tells a close for idleness from one for any other reason, such as a request the panel
        // could not read.
        QVERIFY(_panel->log().contains("idle connection"));
    }

    void idleSpeedTestCallersDoNotStopTheApi()
    {
        // More callers than the 1,024 files the panel may open, so without a cap of its own the
        // panel could not hold them.
        constexpr int kCallers = 1100;
        // This process holds every caller's end, beyond the usual 1024 open files.
        rlimit files{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &files) == 0);
        // 1,100 sockets and 200 spare files make 1,300. The soft limit is raised only as far as
        // the hard one, which needs no special rights, and the test is skipped if that is too low.
        // The raised limit stays for the rest of the process.
        if (files.rlim_cur < kCallers + 200) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, kCallers + 200);
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < kCallers + 200)
                QSKIP("this process may not open enough files");
        }
        // The panel runs with the open-file limit a service usually has.
        _panel = std::make_unique<PanelProcess>(QStringList{}, QStringList{"prlimit", "--nofile=1024:1024"});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        // Holding the sockets here keeps them connected until the test ends.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < kCallers; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, quint16(_panel->speedTest().port()));
            QVERIFY(idle.back()->waitForConnected(10000));
        }
        // Callers beyond the cap are told so and let go.
        int turnedAway = 0;
        // At least 1,100 - 200 = 900 callers have to be refused. The first 12 bytes hold the
        // version and the status; peek leaves them in the buffer, so each repetition of the check
        // counts the same sockets again.
        QTRY_VERIFY_WITH_TIMEOUT(
            (turnedAway = int(std::count_if(idle.begin(), idle.end(),
                                            [](const auto& socket) { return socket->peek(12) == "HTTP/1.1 503"; })))
                >= kCallers - 200,
            20000);
        // The panel was replaced, so the shared client needs the new address before the question
        // this test is about: does the API still answer?
        _http.setBase(_panel->api());
        const HttpResult bootstrap = _http.get("/api/v1/bootstrap");
        QCOMPARE(bootstrap.status, 200);
        QVERIFY(bootstrap.dataObject().contains("update"));
    }

    void apiConnectionsBeyondTheCapAreTurnedAway()
    {
        // A small cap that three silent connections fill; they need not send anything to count.
        _panel = std::make_unique<PanelProcess>(QStringList{"--max-connections", "3"});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, quint16(_panel->api().port()));
            QVERIFY(held.back()->waitForConnected(10000));
        }
        const RawAnswer refused =
            rawExchange(_panel->api(), "GET /api/v1/bootstrap HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // The refusal is a proper answer with a hint when to return, not just a dropped
        // connection.
        QCOMPARE(refused.status, 503);
        QVERIFY(refused.body.contains("SERVICE_UNAVAILABLE"));
        QCOMPARE(refused.header("Retry-After"), QByteArray("1"));
        // A place comes back once the panel has seen its connection close, which may come
        // after the next caller knocks.
        const auto servedSoon = [this] {
            // Up to 100 tries with a pause of 20 ms, about 2 s beside the exchanges themselves.
            // Each try is a connection of its own, which closes when rawExchange returns.
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (rawExchange(_panel->api(), "GET /api/v1/bootstrap HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status
                    == 200)
                    return true;
                QTest::qWait(20);
            }
            return false;
        };
        // Drops one of the three at once, which makes room for a single caller at a time.
        held.front()->abort();
        QVERIFY(servedSoon());
        // Connections that were served give their place back too.
        for (int i = 0; i < 5; ++i)
            QVERIFY(servedSoon());
    }

    void servesTheApiOverTls()
    {
        // The certificate is made on the spot, so no key has to be kept with the tests.
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            QSKIP("the openssl command is not installed to make a throwaway certificate");
        QTemporaryDir dir;
        const QString certificate = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QProcess make;
        // A self-signed certificate valid for one day. The loopback address has to be in the
        // alternative names, because the client checks the host it connects to against them.
        make.start(openssl,
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                    certificate});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
        // The certificate is its own issuer, so trusting this one file is enough.
        const QList<QSslCertificate> trusted = QSslCertificate::fromPath(certificate);
        QCOMPARE(trusted.size(), 1);

        _panel = std::make_unique<PanelProcess>(QStringList{"--tls-cert", certificate, "--tls-key", key});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        QCOMPARE(_panel->api().scheme(), QStringLiteral("https"));
        HttpClient client(_panel->api());
        // Has to come before the first request; the client created later without it is the
        // counter-check.
        client.trust(trusted);
        QCOMPARE(client.get("/api/v1/bootstrap").status, 200);
        const HttpResult signIn =
            client.post("/api/v1/auth/login", {{"email", "demo@tessaro.test"}, {"password", "tessaro-demo"}});
        QCOMPARE(signIn.status, 200);
        QVERIFY(!signIn.dataObject()["token"].toString().isEmpty());

        // A client that does not trust the certificate gets no answer.
        QCOMPARE(HttpClient(_panel->api()).get("/api/v1/bootstrap").status, 0);
        // Nothing is served in clear on the port.
        QUrl plain = _panel->api();
        // The same host and port under another scheme. Status 0 then means that no whole answer
        // came back.
        plain.setScheme(QStringLiteral("http"));
        QCOMPARE(rawExchange(plain, "GET /api/v1/bootstrap HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status, 0);
        // Requests refused before their body are answered through TLS too.
        QSslSocket secure;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(trusted);
        // The configuration must be set before the handshake starts, as the certificate is judged
        // during it.
        secure.setSslConfiguration(tls);
        secure.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(_panel->api().port()));
        QVERIFY2(secure.waitForEncrypted(10000), qPrintable(secure.errorString()));
        secure.write("POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 600000000\r\n\r\n");
        // A QSslSocket is a QTcpSocket and gives out decrypted bytes, so the same reader serves
        // both.
        const RawAnswer refused = readAnswer(secure);
        QCOMPARE(refused.status, 413);
        QVERIFY(refused.body.contains("PAYLOAD_TOO_LARGE"));
    }

    void listenersRecoverWhenOpenFilesRunOut()
    {
        // Few open files and no cap to keep callers inside them.
        QStringList limited{"prlimit", "--nofile=64:64"};
#ifdef UBSAN_FULL_DESCRIPTOR_TABLE_SUPPRESSIONS
        // The sanitizer's vptr check needs free descriptors of its own (see the file).
        limited = QStringList{"env",
                              "UBSAN_OPTIONS=" + qEnvironmentVariable("UBSAN_OPTIONS")
                                  + QStringLiteral(":suppressions=" UBSAN_FULL_DESCRIPTOR_TABLE_SUPPRESSIONS)}
            + limited;
#endif
        // The cap of 1,000 lies far above the 64 files, so here the system's limit is met and not
        // the panel's own.
        _panel = std::make_unique<PanelProcess>(QStringList{"--max-connections", "1000"}, limited);
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            // The result of connecting is not waited for, since the panel cannot take in all 100
            // callers.
            idle.back()->connectToHost(QHostAddress::LocalHost, quint16(_panel->api().port()));
        }
        // Until every open file the panel may have is in use.
        const QDir openFiles(QStringLiteral("/proc/%1/fd").arg(_panel->pid()));
        // Counts the entries of the panel's descriptor directory. QDir::System is needed because
        // links to sockets lead to no file and would otherwise be left out. prlimit and env
        // replace themselves with the program they start, so the process id is that of the panel.
        QTRY_VERIFY_WITH_TIMEOUT(
            openFiles.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size() >= 64, 20000);
        // Closing the callers gives the panel its descriptors back.
        idle.clear();
        _http.setBase(_panel->api());
        // The listener has to take new callers again without a restart. The request is repeated
        // for up to 20 s, as the panel first has to notice the closed connections.
        QTRY_COMPARE_WITH_TIMEOUT(_http.get("/api/v1/bootstrap").status, 200, 20000);
    }

    void passwordChecksWaitOffTheEventLoop_data()
    {
        // The column holds plain function pointers, so the lambdas capture nothing and are
        // converted explicitly; the table needs the exact type.
        QTest::addColumn<HashingRequest>("request");
        // The status a request gets when its password is really hashed; the others in the burst
        // expect 429.
        QTest::addColumn<int>("admitted");
        QTest::newRow("sign-in") << HashingRequest([](int) {
            return loginRequest("demo@tessaro.test", "wrong password");
        }) << 401;
        // Each caller signs up with an address of its own, or all but one could fail because the
        // address is taken.
        QTest::newRow("sign-up") << HashingRequest([](int n) {
            return jsonRequest(
                "/api/v1/auth/register",
                {{"email", QStringLiteral("burst%1@example.com").arg(n)}, {"password", "long enough 1"}});
        }) << 201;
        // The link does not exist, yet the request has to take its turn in the queue like the
        // others.
        QTest::newRow("password reset") << HashingRequest([](int) {
            return jsonRequest("/api/v1/auth/password/reset",
                               {{"token", "no such link"}, {"password", "long enough 1"}});
        }) << 422;
    }

    void passwordChecksWaitOffTheEventLoop()
    {
        // One slow hashing thread and one waiting place: a burst of requests that hash a
        // password fills both, the rest are told to come back, and other requests are
        // answered meanwhile.
        _panel = std::make_unique<PanelProcess>(QStringList{"--hash-cost", "interactive", "--hash-workers", "1",
                                                            "--hash-queue", "1", "--login-attempts", "100"});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        const quint16 port = quint16(_panel->api().port());
        std::vector<std::unique_ptr<QTcpSocket>> logins;
        // The eight connections are opened first, so that the requests can then leave close
        // together.
        for (int i = 0; i < 8; ++i) {
            logins.push_back(std::make_unique<QTcpSocket>());
            logins.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(logins.back()->waitForConnected(10000));
        }
        QFETCH(HashingRequest, request);
        QFETCH(int, admitted);
        for (std::size_t i = 0; i < logins.size(); ++i)
            logins[i]->write(request(int(i)));
        QTcpSocket bootstrap;
        bootstrap.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(bootstrap.waitForConnected(10000));
        // Sent after the burst, on a connection of its own, so it arrives when the hashing thread
        // already has work.
        bootstrap.write("GET /api/v1/bootstrap HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(readAnswer(bootstrap).status, 200);
        // The answer to the bootstrap came while admitted checks were still running.
        int pendingAfterBootstrap = 0;
        // Counts the callers without an answer: nothing is buffered, and a wait of 0 ms brings
        // nothing either. If hashing blocked the event loop, the bootstrap answer would have come
        // last and none would be left.
        for (auto& socket : logins)
            pendingAfterBootstrap += socket->bytesAvailable() == 0 && !socket->waitForReadyRead(0);
        int busy = 0;
        int checked = 0;
        for (auto& socket : logins) {
            const RawAnswer answer = readAnswer(*socket);
            // With one request being hashed and one waiting, about six of the eight find no place
            // if they arrive together. How many do depends on timing, so the checks below ask only
            // for at least one of each kind.
            if (answer.status == 429) {
                ++busy;
                QCOMPARE(answer.header("Retry-After"), QByteArray("1"));
                QVERIFY(answer.body.contains("RATE_LIMITED"));
            } else {
                QCOMPARE(answer.status, admitted);
                ++checked;
            }
        }
        QVERIFY2(busy >= 1, qPrintable(QString::number(busy)));
        QVERIFY(checked >= 1);
        QVERIFY(pendingAfterBootstrap >= 1);
        _http.setBase(_panel->api());
        // The right password still works after the burst. For this the limit of 100 attempts was
        // set, since the wrong ones came from the same caller.
        QCOMPARE(
            _http.post("/api/v1/auth/login", {{"email", "demo@tessaro.test"}, {"password", "tessaro-demo"}}).status,
            200);
    }

    void lockoutIsPerCallerWithAHighLimitPerAddress()
    {
        // Two failures lock one caller out, five the address for everyone. The numbers of tries
        // below follow from these two.
        _panel = std::make_unique<PanelProcess>(QStringList{"--login-attempts", "2", "--account-login-attempts", "5"});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        const QUrl api = _panel->api();
        // Each try is a new connection bound to the given loopback address, which is what the
        // panel tells callers apart by.
        const auto attempt = [&](const char* from, const char* password) {
            return rawExchange(api, loginRequest("demo@tessaro.test", QString::fromLatin1(password)),
                               QHostAddress(QString::fromLatin1(from)));
        };
        QCOMPARE(attempt("127.0.0.2", "wrong password").status, 401);
        QCOMPARE(attempt("127.0.0.2", "wrong password").status, 401);
        // The password is right, but this caller already has its two failures.
        const RawAnswer locked = attempt("127.0.0.2", "tessaro-demo");
        QCOMPARE(locked.status, 429);
        QVERIFY(locked.header("Retry-After").toInt() > 0);
        // Someone else's failures do not lock the owner out.
        QCOMPARE(attempt("127.0.0.1", "tessaro-demo").status, 200);
        // Failures from many callers together reach the address's own limit.
        QCOMPARE(attempt("127.0.0.3", "wrong password").status, 401);
        QCOMPARE(attempt("127.0.0.3", "wrong password").status, 401);
        QCOMPARE(attempt("127.0.0.4", "wrong password").status, 401);
        // The failures add up to 2 + 2 + 1 = 5. The refused try and the successful sign-in in
        // between must not change that sum, or the try before this one would not get a 401 or this
        // one would get through. This caller has no failure of its own.
        QCOMPARE(attempt("127.0.0.5", "tessaro-demo").status, 429);
    }

    void parallelWrongSignInsStopAtTheLimit()
    {
        // Slow hashes, so that every attempt has arrived before the first check ends.
        _panel = std::make_unique<PanelProcess>(QStringList{"--login-attempts", "5", "--hash-cost", "interactive"});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        std::vector<std::unique_ptr<QTcpSocket>> logins;
        for (int i = 0; i < 10; ++i) {
            logins.push_back(std::make_unique<QTcpSocket>());
            logins.back()->connectToHost(QHostAddress::LocalHost, quint16(_panel->api().port()));
            QVERIFY(logins.back()->waitForConnected(10000));
        }
        // All sent before any answer is read.
        for (auto& socket : logins) {
            socket->write(loginRequest("demo@tessaro.test", "wrong password"));
            // Pushes the bytes out now; a write alone stays in the buffer until the socket is next
            // served.
            QVERIFY(socket->waitForBytesWritten(10000));
        }
        // Here a refusal is a password that was checked and found wrong, while locked counts the
        // tries turned away without a check.
        int refused = 0;
        int locked = 0;
        for (auto& socket : logins) {
            const RawAnswer answer = readAnswer(*socket);
            if (answer.status == 401) {
                ++refused;
            } else {
                QCOMPARE(answer.status, 429);
                QVERIFY(answer.body.contains("RATE_LIMITED"));
                // More than 1 s shows the lockout; a full hashing queue also gives 429, but with a
                // Retry-After of exactly 1.
                QVERIFY(answer.header("Retry-After").toInt() > 1);
                ++locked;
            }
        }
        // Tries under way have to count towards the limit from their arrival. Were they counted
        // only when the check ends, all ten could pass before the first failure is known.
        QVERIFY2(refused <= 5, qPrintable(QString::number(refused)));
        QCOMPARE(refused + locked, 10);
    }

    void adminAnswersOnlyLoopbackNames_data()
    {
        // The port is known only once the panel runs, so the rows carry a placeholder for it.
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::newRow("address and port") << QByteArray("127.0.0.1:%port%") << 200;
        QTest::newRow("localhost") << QByteArray("localhost") << 200;
        QTest::newRow("IPv6 loopback") << QByteArray("[::1]:%port%") << 200;
        // A page in a browser whose name has been pointed at loopback still sends that name as
        // Host, although the connection itself comes from this machine. The admin paths have to go
        // by the name.
        QTest::newRow("rebound name") << QByteArray("rebound.example:%port%") << 403;
        // The whole host is compared: a loopback name at its start, here and in the two rows
        // below, is not enough.
        QTest::newRow("name that starts like an address") << QByteArray("127.0.0.1.rebound.example") << 403;
        QTest::newRow("localhost as a subdomain") << QByteArray("localhost.rebound.example") << 403;
        QTest::newRow("bracketed name") << QByteArray("[::1]x") << 403;
    }
    void adminAnswersOnlyLoopbackNames()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        host.replace("%port%", QByteArray::number(_panel->api().port()));
        const RawAnswer answer = rawExchange(_panel->api(), "GET /dev/outbox HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        QCOMPARE(answer.status, status);
        if (status == 403)
            QVERIFY(answer.body.contains("FORBIDDEN"));
        // The public API does not care about the name and answers each of the rows, including
        // those the admin path refuses.
        const RawAnswer api =
            rawExchange(_panel->api(), "GET /api/v1/bootstrap HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        QCOMPARE(api.status, 200);
    }

    void unknownPathsAndMethods()
    {
        // An unknown path gives 404, while a known path with a method it does not have gives 405,
        // so a client can tell the two mistakes apart.
        HttpResult r = _http.get("/api/v1/nothing");
        QCOMPARE(r.status, 404);
        QCOMPARE(r.code(), QStringLiteral("NOT_FOUND"));
        r = _http.send("PUT", "/api/v1/bootstrap");
        QCOMPARE(r.status, 405);
        QCOMPARE(r.code(), QStringLiteral("METHOD_NOT_ALLOWED"));
    }
};

// The tests need an event loop for the sockets and processes but no window, so no display has to
// be there. The generated moc code is included below because the test class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestDevpanelApi)
#include "tst_devpanel_api.moc"
