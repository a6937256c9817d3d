#pragma once

#include "support/app/app_process.h"
#include "support/app/app_profile.h"
#include "support/app/session_bus.h"
#include "support/devpanel/http_client.h"
#include "support/devpanel/panel_process.h"
#include "support/network/vpn_world.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

// Fails the test with the bridge's answer when it is not "ok".
#define QVERIFY_BRIDGE(answer)                                                                                         \
    do {                                                                                                               \
        const QJsonObject bridgeAnswer_ = (answer);                                                                    \
        QVERIFY2(bridgeAnswer_.value(QStringLiteral("ok")).toBool(),                                                   \
                 qPrintable(QString::fromUtf8(QJsonDocument(bridgeAnswer_).toJson(QJsonDocument::Compact))));          \
    } while (false)

// One whole-app test case: a devpanel on its own ports, a fresh profile with a private
// session bus and keyring, and the client (started, restarted) against them. When the
// case failed, the window's last picture and the programs' logs stay in its artifacts
// folder. In a VpnWorld the client runs in its client namespace against the world's
// programs, so a connection reaches a real exit.
class AppSession {
public:
    // `panelArguments` go to the devpanel (`--no-ip-lookup`, ...).
    explicit AppSession(QStringList panelArguments = {});
    // `world` is started already and outlives the session.
    explicit AppSession(VpnWorld& world);
    ~AppSession();

    // Before prepare(): the client offers Google sign-in with `clientId`, the one client
    // the devpanel's sign-in stand-in then accepts. Without it the build's empty id hides
    // the Google button.
    void offerGoogleSignIn(const QString& clientId);
    // Before launch(): the client asks the tunnel controller listening at `socketPath`.
    // Without it the client's controller socket is a path in its profile where nothing
    // listens, whatever runs on the machine.
    void useController(const QString& socketPath) { _controllerSocket = socketPath; }

    // Starts the devpanel and the session bus; false with the reason.
    bool prepare(QString* failure);
    // Starts the client (again, in the same profile); false with the reason.
    bool launch(QString* failure);

    AppProcess& app() { return *_app; }
    BridgeClient& bridge() { return _app->bridge(); }
    PanelProcess& panel() const { return _world ? _world->panel() : *_panel; }
    // The client's home.
    const AppProfile& profile() const { return _profile; }
    // An HTTP client for the devpanel's API and /dev/ endpoints (those answer on the
    // devpanel's own machine only: not in a world).
    HttpClient admin() const;
    // What the client has written to its log so far (across restarts).
    QString clientLog() const;
    // Another client in a fresh profile of its own against the same devpanel (a second
    // computer); it runs until the session ends. None, with the reason, when it did not start.
    AppProcess* launchAnother(QString* failure);

    // When the current case failed: the window's picture and the logs into its artifacts folder.
    void keepArtifactsIfFailed();

    // The folder of this case's artifacts (made on first use).
    static QString artifactsFolder();
    // Where every case's artifacts go; printed once per run.
    static QString artifactsRoot();

private:
    struct OtherClient {
        AppProfile profile;
        std::unique_ptr<SessionBus> bus;
        std::unique_ptr<AppProcess> app;
    };
    // The client's environment in `bus`'s session, pointed at this session's devpanel.
    QProcessEnvironment clientEnvironment(const SessionBus& bus) const;

    QStringList _panelArguments;
    QString _googleClientId;
    QString _controllerSocket;
    VpnWorld* _world = nullptr;
    AppProfile _profile;
    std::unique_ptr<PanelProcess> _panel;
    std::unique_ptr<SessionBus> _bus;
    std::unique_ptr<AppProcess> _app;
    std::vector<std::unique_ptr<OtherClient>> _others;
};

// Moves the keyboard focus with Tab until it reaches `path` (the screen scrolls it into
// view); fails the case when Tab never gets there.
void focusByKeyboard(BridgeClient& bridge, const QString& path);
// The same, then presses Return on it.
void activateByKeyboard(BridgeClient& bridge, const QString& path);

// Prepares and launches `session`, skipping the case when the machine has no session bus.
#define LAUNCH_APP(session)                                                                                            \
    do {                                                                                                               \
        QString failure_;                                                                                              \
        if (!(session).prepare(&failure_))                                                                             \
            QSKIP(qPrintable(failure_));                                                                               \
        QVERIFY2((session).launch(&failure_), qPrintable(failure_));                                                   \
    } while (false)
