/*
 * Runs a real client for one test case in a profile and session bus of its own, and saves evidence
 * when the case fails. Calls come in a fixed order: optional settings first, then prepare() for
 * the bus and, without a world, the devpanel, then launch(), which turns those into environment
 * variables and starts the client. Whether a world was given decides which servers the addresses
 * name and which devpanel panel() returns. The keyboard helpers at the end work on the client's
 * bridge alone and report failure through QTest's state for the current case.
 */
#include "app_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

AppSession::AppSession(QStringList panelArguments) : _panelArguments(std::move(panelArguments))
{
}

AppSession::AppSession(VpnWorld& world) : _world(&world)
{
}

void AppSession::offerGoogleSignIn(const QString& clientId)
{
    // The id goes two ways: the argument reaches the devpanel only if it is added before prepare()
    // constructs the process, while the stored copy is read at each launch, and only outside a
    // world.
    _googleClientId = clientId;
    _panelArguments << QStringLiteral("--oauth-client-id") << clientId;
}

AppSession::~AppSession()
{
    // The artifacts come first, while the client can still be pictured and the devpanel's log
    // read. The clients then go before the bus and the devpanel they use, and the profile, a
    // member, outlives them all.
    keepArtifactsIfFailed();
    _others.clear();
    _app.reset();
    _bus.reset();
    _panel.reset();
}

bool AppSession::prepare(QString* failure)
{
    if (!_profile.isValid()) {
        *failure = QStringLiteral("no temporary folder for the profile");
        return false;
    }
    _bus = std::make_unique<SessionBus>(_profile.environment());
    if (!_bus->start(failure))
        return false;
    // The world brings its own running devpanel, so _panel stays null here and panel() must be
    // used instead of it.
    if (_world)
        return true;
    _panel = std::make_unique<PanelProcess>(_panelArguments);
    if (!_panel->started()) {
        *failure = QStringLiteral("tessaro-devpanel did not start: ") + _panel->failure();
        return false;
    }
    return true;
}

QProcessEnvironment AppSession::clientEnvironment(const SessionBus& bus) const
{
    QProcessEnvironment environment = bus.environment();
    // In a world all addresses come from the world; a socket set with useController() and a Google
    // client id are not read on this path.
    if (_world) {
        const QString speedTest = _world->speedTest().toString(QUrl::StripTrailingSlash);
        environment.insert(QStringLiteral("TESSARO_TEST_API_BASE_URL"),
                           _world->api().toString(QUrl::StripTrailingSlash));
        environment.insert(QStringLiteral("TESSARO_TEST_IP_LOOKUP_URL"),
                           _world->ipLookup().toString(QUrl::StripTrailingSlash) + QStringLiteral("/json"));
        environment.insert(QStringLiteral("TESSARO_TEST_SPEED_TEST_URL"), speedTest);
        environment.insert(QStringLiteral("TESSARO_TEST_CONNECTIVITY_CHECK_URL"),
                           speedTest + QStringLiteral("/generate_204"));
        environment.insert(QStringLiteral("TESSARO_TEST_TUNNELD_SOCKET"), _world->controllerSocket());
        return environment;
    }
    // Outside a world _panel is dereferenced from here on, so prepare() must have succeeded first.
    environment.insert(QStringLiteral("TESSARO_TEST_API_BASE_URL"), _panel->api().toString(QUrl::StripTrailingSlash));
    environment.insert(QStringLiteral("TESSARO_TEST_TUNNELD_SOCKET"),
                       _controllerSocket.isEmpty() ? _profile.path(QStringLiteral("run/tunneld.sock"))
                                                   : _controllerSocket);
    // The outside services' stand-ins; one switched off is a port where nothing listens.
    const auto origin = [](const QUrl& url) {
        return url.isEmpty() ? QStringLiteral("http://127.0.0.1:1") : url.toString(QUrl::StripTrailingSlash);
    };
    environment.insert(QStringLiteral("TESSARO_TEST_IP_LOOKUP_URL"),
                       origin(_panel->ipLookup()) + QStringLiteral("/json"));
    environment.insert(QStringLiteral("TESSARO_TEST_SPEED_TEST_URL"), origin(_panel->speedTest()));
    environment.insert(QStringLiteral("TESSARO_TEST_CONNECTIVITY_CHECK_URL"),
                       origin(_panel->speedTest()) + QStringLiteral("/generate_204"));
    const QString oauth = origin(_panel->oauth());
    environment.insert(QStringLiteral("TESSARO_TEST_GOOGLE_AUTH_ENDPOINT"), oauth + QStringLiteral("/oauth/authorize"));
    environment.insert(QStringLiteral("TESSARO_TEST_GOOGLE_TOKEN_ENDPOINT"), oauth + QStringLiteral("/oauth/token"));
    environment.insert(QStringLiteral("TESSARO_TEST_IDENTITY_EXCHANGE_URL"),
                       oauth + QStringLiteral("/identity/exchange"));
    if (!_googleClientId.isEmpty())
        environment.insert(QStringLiteral("TESSARO_TEST_GOOGLE_OAUTH_CLIENT_ID"), _googleClientId);
    return environment;
}

bool AppSession::launch(QString* failure)
{
    // The old client is destroyed before the new one is built. With the assignment alone the new
    // one would be constructed first, while the old one still held the same bridge socket path and
    // log file.
    _app.reset();
    _app = std::make_unique<AppProcess>(clientEnvironment(*_bus), _profile.path(QStringLiteral("run/bridge.sock")),
                                        _profile.path(QStringLiteral("client.log")),
                                        _world ? _world->clientLauncher() : QStringList());
    return _app->start(failure);
}

AppProcess* AppSession::launchAnother(QString* failure)
{
    auto other = std::make_unique<OtherClient>();
    other->bus = std::make_unique<SessionBus>(other->profile.environment());
    if (!other->profile.isValid() || !other->bus->start(failure))
        return nullptr;
    other->app = std::make_unique<AppProcess>(clientEnvironment(*other->bus),
                                              other->profile.path(QStringLiteral("run/bridge.sock")),
                                              other->profile.path(QStringLiteral("client.log")));
    if (!other->app->start(failure))
        return nullptr;
    // Only a client that started is stored; on an earlier return the local pointer tears down
    // whatever was built. The returned pointer survives later growth of the vector, because the
    // vector holds pointers and not the clients themselves.
    _others.push_back(std::move(other));
    return _others.back()->app.get();
}

QString AppSession::clientLog() const
{
    QFile log(_profile.path(QStringLiteral("client.log")));
    // A log that cannot be opened reads the same as an empty one.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

HttpClient AppSession::admin() const
{
    return HttpClient(panel().api());
}

QString AppSession::artifactsRoot()
{
    const QString chosen = qEnvironmentVariable("TESSARO_TEST_ARTIFACTS");
    return chosen.isEmpty() ? QStringLiteral(FUNCTIONAL_ARTIFACTS) : chosen;
}

QString AppSession::artifactsFolder()
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    // The tag is null in a case without data rows. With one, serverGateShowsTheBlockedScreen and
    // "forced update" become serverGateShowsTheBlockedScreen_forced_update once the space is
    // replaced below, so each row gets its own folder.
    if (const char* tag = QTest::currentDataTag())
        name += QLatin1Char('_') + QString::fromLocal8Bit(tag);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString folder =
        QDir(artifactsRoot()).filePath(QCoreApplication::applicationName() + QLatin1Char('/') + name);
    QDir().mkpath(folder);
    return folder;
}

void AppSession::keepArtifactsIfFailed()
{
    // QTest still counts the case as current while a session local to the test function is being
    // destroyed, which is why the destructor can ask this.
    if (!QTest::currentTestFailed())
        return;
    const QDir folder(artifactsFolder());
    if (_app && _app->running()) {
        const QImage shot = _app->bridge().screenshot();
        if (!shot.isNull())
            shot.save(folder.filePath(QStringLiteral("screenshot.png")));
    }
    // QFile::copy() does not overwrite, so a log left by an earlier run would otherwise stay and
    // pass for this one.
    QFile::remove(folder.filePath(QStringLiteral("client.log")));
    QFile::copy(_profile.path(QStringLiteral("client.log")), folder.filePath(QStringLiteral("client.log")));
    // When prepare() failed before creating the devpanel there is neither, and panel() would
    // dereference null.
    if (_panel || _world) {
        QFile log(folder.filePath(QStringLiteral("devpanel.log")));
        if (log.open(QIODevice::WriteOnly))
            log.write(panel().log().toLocal8Bit());
    }
    if (_world) {
        QFile log(folder.filePath(QStringLiteral("tunneld.log")));
        if (log.open(QIODevice::WriteOnly))
            log.write(_world->controller().log().toLocal8Bit());
    }
    qWarning().noquote() << "artifacts of the failed case:" << folder.absolutePath();
}

void focusByKeyboard(BridgeClient& bridge, const QString& path)
{
    // Focus is read before each Tab, so an item that already has it gets no key. The bound ends
    // the search when Tab circles among other items.
    for (int step = 0; step < 30; ++step) {
        if (bridge.get(path, QStringLiteral("activeFocus")).value("value").toBool())
            return;
        QVERIFY_BRIDGE(bridge.request({{"cmd", "keys"}, {"keys", QJsonArray{QStringLiteral("Tab")}}}));
    }
    QFAIL(qPrintable(QStringLiteral("Tab never reached ") + path));
}

void activateByKeyboard(BridgeClient& bridge, const QString& path)
{
    focusByKeyboard(bridge, path);
    // A failed check inside focusByKeyboard() returns from that function only. Without this test
    // Return would go to whichever item has the focus.
    if (QTest::currentTestFailed())
        return;
    QVERIFY_BRIDGE(bridge.request({{"cmd", "keys"}, {"keys", QJsonArray{QStringLiteral("Return")}}}));
}
