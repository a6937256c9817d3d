// The whole connection state machine (the real VPN service and HomeBloc over the
// controller double and a local API) driven through random interleavings of user actions
// and faults. Each walk is seeded and reproducible; when an invariant breaks, the walk's
// seed and its actions so far are printed, ready to become an example test.
//
//   TESSARO_WALK_SEED=1234 TESSARO_WALK_STEPS=5000 ./tst_connection_random_walk
#include "core/services/analytics/telemetry_service.h"
#include "core/services/vpn/vpn_service.h"
#include "core/services/vpn/wireguard_engine.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/vpn_test_rig.h"

#include <QElapsedTimer>
#include <QTest>

#include <random>

using namespace std::chrono_literals;
using Behaviour = FakeTunnelController::Behaviour;
using Answer = TestHttpServer::Answer;

namespace {
const QString tunnelPath = QStringLiteral("/api/v1/vpn/tunnel");

VpnServerEntity server(const QString& id, const QString& country)
{
    VpnServerEntity::Fields fields;
    fields.id = id;
    fields.countryCode = country;
    return VpnServerEntity(fields);
}

// The longest a busy stage may last with the limits below: acknowledgement and bring-up,
// a stop and a stage question to a slow controller, a slow API answer, and slack for a
// machine under load.
constexpr int settleLimitMs = 4000;

class Walk {
public:
    explicit Walk(quint32 seed) : _random(seed), _seed(seed)
    {
        rig.timings.acknowledgement = 80ms;
        rig.timings.bringUp = 150ms;
        rig.services.replace(std::make_unique<TelemetryService>(1h));
        // Tunnels route everything: the controller blocks traffic outside from the start
        // until a stop, also after a failure.
        rig.controller.onStop({{"disconnecting", 0, true}, {"disconnected", 0, false}});
        _setHandshake(Handshake::Completes);
        // The API holds at most one tunnel per device, made when a provisioning request
        // arrives (replacing the one held) and dropped by a release.
        rig.api.on("POST", tunnelPath, [this](const TestHttpServer::Received&) { return _provision(); });
        rig.api.on("DELETE", tunnelPath, [this](const TestHttpServer::Received&) {
            _held.reset();
            return Answer::json(200, QJsonObject{{"data", QJsonObject{}}});
        });
        service = rig.makeService();
        bloc = std::make_unique<HomeBloc>(*service);
        runTask(service->initialize());
        bloc->add(StartVpnTracking{});
    }
    ~Walk()
    {
        bloc->close();
        runTask(bloc->settled());
        bloc.reset();
        service.reset();
    }

    // Runs `steps` random steps and a final settle; false with a report when an
    // invariant broke.
    bool run(int steps)
    {
        for (int step = 0; step < steps && _failure.isEmpty(); ++step) {
            _step();
            _checkAlways();
        }
        if (_failure.isEmpty())
            _settleAndCheck();
        return _failure.isEmpty();
    }

    QString report() const
    {
        return QStringLiteral("seed %1: %2\nactions:\n  %3")
            .arg(_seed)
            .arg(_failure, _log.join(QStringLiteral("\n  ")));
    }

    TempStore store;
    VpnTestRig rig;
    std::unique_ptr<VpnService> service;
    std::unique_ptr<HomeBloc> bloc;

private:
    enum class Handshake { Completes, Never, Fails };
    enum class ApiMode { Normal, Slow, ServerError, NoServer, Unreadable };

    int _pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(_random); }

    void _do(const QString& what) { _log.append(QStringLiteral("%1. %2").arg(_log.size() + 1).arg(what)); }

    void _step()
    {
        switch (_pick(14)) {
        case 0:
        case 1:
        case 2:
            _do("connect");
            _wantUp = true;
            bloc->add(ConnectVpn{server("de-fra-1", "DE")});
            break;
        case 3:
            _do("pick another location");
            _wantUp = true;
            bloc->add(ConnectVpn{server("nl-ams-1", "NL")});
            break;
        case 4:
        case 5:
            _do("disconnect");
            _wantUp = false;
            bloc->add(DisconnectVpn{});
            break;
        case 6:
            _do("re-enter home");
            bloc->add(StartVpnTracking{});
            break;
        case 7: _quit(); break;
        case 8:
            if (_controllerGone) {
                // Back after a crash: it cleaned up what it had, keeping the blocking
                // or not.
                const bool keptBlocking = _pick(2) == 0;
                _do(keptBlocking ? "controller back, still blocking" : "controller back");
                rig.controller.setStageName(
                    keptBlocking ? QStringLiteral("noConnection") : QStringLiteral("disconnected"), keptBlocking);
                _controllerGone = !rig.controller.listen();
            } else {
                _do("controller gone");
                rig.controller.shutDown();
                _controllerGone = true;
            }
            break;
        case 9: {
            const int mode = _pick(3);
            _do(QStringList{"controller accepts starts", "controller refuses starts", "controller slow"}[mode]);
            rig.controller.script("start",
                                  mode == 1 ? Behaviour::refuse("bad config") : Behaviour::answer(mode == 2 ? 30 : 0));
            rig.controller.script("stop", Behaviour::answer(mode == 2 ? 30 : 0));
            break;
        }
        case 10: {
            const auto handshake = static_cast<Handshake>(_pick(3));
            _do(QStringList{"handshakes complete", "handshake never completes", "handshake fails"}[int(handshake)]);
            _setHandshake(handshake);
            break;
        }
        case 11: {
            _apiMode = static_cast<ApiMode>(_pick(5));
            _do(QStringList{"API normal", "API slow", "API 5xx", "API no server", "API unreadable"}[int(_apiMode)]);
            break;
        }
        case 12:
            _do("stage events dropped");
            rig.controller.dropSubscribers();
            break;
        default:
            _do("settle");
            _settleAndCheck();
            return;
        }
        // Let what the action set off run a little before the next one overlaps it.
        for (int turn = _pick(4); turn > 0; --turn)
            QTest::qWait(1);
    }

    // Quit as the window service does it: stop whatever may be up, then go on as a new run.
    void _quit()
    {
        _do("quit");
        _wantUp = false;
        if (runTask(service->hasTunnel(), settleLimitMs))
            runTask(service->disconnect(), settleLimitMs);
        _settleAndCheck();
        if (_failure.isEmpty() && _controllerTunnelUp())
            _fail(QStringLiteral("a tunnel is still up at the controller after quit"));
    }

    void _setHandshake(Handshake handshake)
    {
        QList<FakeTunnelController::TimedStage> stages{{"connecting", 0, true}};
        if (handshake == Handshake::Completes)
            stages.append({"connected", 0, true});
        else if (handshake == Handshake::Fails)
            stages.append({"noConnection", 0, true});
        rig.controller.onStart(stages);
    }

    Answer _provision()
    {
        if (_apiMode == ApiMode::ServerError)
            return Answer::json(500, QJsonObject{{"message", "Broken"}});
        if (_apiMode == ApiMode::NoServer)
            return Answer::json(503, QJsonObject{{"message", "none"}, {"code", "NO_SERVER_AVAILABLE"}});
        _held = ++_provisioned;
        QJsonObject payload = VpnTestRig::session();
        if (_apiMode == ApiMode::Unreadable)
            payload["server"] = QJsonObject{{"id", "x"}, {"protocols", "wireguard"}};
        const Answer answer = Answer::json(201, QJsonObject{{"data", payload}});
        return _apiMode == ApiMode::Slow ? answer.withDelay(30) : answer;
    }

    bool _controllerTunnelUp() const
    {
        const QString stage = rig.controller.stageName();
        return !_controllerGone && stage != QLatin1String("disconnected") && stage != QLatin1String("noConnection");
    }

    bool _quiet() const
    {
        const auto& engine = static_cast<const WireGuardEngine&>(service->engine());
        return bloc->pendingHandlers() == 0 && !service->busy() && rig.apiRequestsInFlight() == 0
            && (_controllerGone || engine.isSubscribed());
    }

    void _checkAlways()
    {
        if (!_failure.isEmpty())
            return;
        if (service->sessionClocksRunning() && service->currentStage() != VpnStage::Connected)
            _fail(QStringLiteral("session clocks run in stage %1").arg(stageLabel(service->currentStage())));
    }

    // What must hold once everything has settled; empty when it does.
    QString _atRest() const
    {
        const HomeState& state = bloc->state();
        const VpnStage shown = state.vpnStage.value_or(VpnStage::Disconnected);
        const VpnStage stage = service->currentStage();
        if (shown != stage)
            return QStringLiteral("the holder shows %1 while the service is at %2")
                .arg(stageLabel(shown), stageLabel(stage));
        if (isBusy(shown))
            return QStringLiteral("the connect control is inert (%1)").arg(stageLabel(shown));
        if (state.status == Status::Loading)
            return QStringLiteral("the last connect request is still loading");
        // A machine cut off by the controller is never shown as merely not connected.
        const bool cutOff = !_controllerGone && rig.controller.blocking() && !_controllerTunnelUp();
        if (cutOff && shown != VpnStage::Blocked)
            return QStringLiteral("traffic is blocked but the screen says %1").arg(stageLabel(shown));
        if (_controllerTunnelUp() && !_wantUp)
            return QStringLiteral("the controller has a tunnel (%1) although the user asked for none")
                .arg(rig.controller.stageName());
        const bool live = service->activeSession() && (stage == VpnStage::Connected || _controllerGone);
        if (_held && !live)
            return QStringLiteral("tunnel %1 is held at the API but not in use").arg(*_held);
        if (service->sessionClocksRunning() != (stage == VpnStage::Connected))
            return QStringLiteral("session clocks %1 in stage %2")
                .arg(service->sessionClocksRunning() ? "run" : "stopped", stageLabel(stage));
        return {};
    }

    // Waits until nothing is under way and everything that must hold at rest holds, at
    // most the longest a busy stage may last; past that the first broken rule is the failure.
    void _settleAndCheck()
    {
        if (!_failure.isEmpty())
            return;
        QElapsedTimer elapsed;
        elapsed.start();
        // Quiet twice in a row: stage events sent with the last answers have landed too.
        int restTurns = 0;
        QString broken;
        while (restTurns < 2) {
            QTest::qWait(2);
            _checkAlways();
            if (!_failure.isEmpty())
                return;
            broken = _quiet() ? _atRest() : QStringLiteral("still busy");
            restTurns = broken.isEmpty() ? restTurns + 1 : 0;
            if (!broken.isEmpty() && elapsed.elapsed() > settleLimitMs) {
                _fail(QStringLiteral("after %1 ms: %2 (holder %3, service %4, handlers %5, API requests %6)")
                          .arg(settleLimitMs)
                          .arg(broken,
                               bloc->state().vpnStage ? stageLabel(*bloc->state().vpnStage) : QStringLiteral("none"),
                               stageLabel(service->currentStage()))
                          .arg(bloc->pendingHandlers())
                          .arg(rig.apiRequestsInFlight()));
                return;
            }
        }
    }

    void _fail(const QString& why)
    {
        if (_failure.isEmpty())
            _failure = why;
    }

    std::mt19937 _random;
    quint32 _seed;
    QStringList _log;
    QString _failure;
    bool _wantUp = false;
    bool _controllerGone = false;
    ApiMode _apiMode = ApiMode::Normal;
    std::optional<int> _held;
    int _provisioned = 0;
};
} // namespace

class TestConnectionRandomWalk : public QObject {
    Q_OBJECT
private slots:
    void walk_data()
    {
        QTest::addColumn<quint32>("seed");
        bool fromEnvironment = false;
        const quint32 chosen = qEnvironmentVariableIntValue("TESSARO_WALK_SEED", &fromEnvironment);
        if (fromEnvironment) {
            QTest::newRow("chosen seed") << chosen;
            return;
        }
        for (const quint32 seed : {1u, 2u, 3u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void walk()
    {
        QFETCH(quint32, seed);
        bool given = false;
        const int steps = qEnvironmentVariableIntValue("TESSARO_WALK_STEPS", &given);
        // Thousands of faults make thousands of log lines; the invariants speak instead.
        QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.warning=false"));
        Walk walk(seed);
        if (!walk.run(given ? steps : 700))
            QFAIL(qPrintable(walk.report()));
    }
};

QTEST_GUILESS_MAIN(TestConnectionRandomWalk)
#include "tst_connection_random_walk.moc"
