// The QML bridge: holders and service faces reached from QML as typed objects, awaitable
// account operations, and the list models the screens bind to.
#include "config/bloc/app_state.h"
#include "core/services/auth/session_store.h"
#include "core/theme/theme_cubit.h"
#include "features/profile/presentation/models/device_list_model.h"
#include "features/servers/presentation/models/server_list_model.h"
#include "support/api_test_env.h"

#include <QAbstractItemModelTester>
#include <QCoroQml>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Ids and load are the parts that vary between test servers, so two records with the same id
// differ through their load alone.
VpnServerEntity server(const QString& id, int load = 10)
{
    VpnServerEntity::Fields fields;
    fields.id = id;
    fields.name = QStringLiteral("Server ") + id;
    fields.countryCode = QStringLiteral("DE");
    fields.countryName = QStringLiteral("Germany");
    fields.flag = QStringLiteral("🇩🇪");
    fields.loadPercent = load;
    return VpnServerEntity(fields);
}

// A successfully loaded state. Without a second argument no server is selected.
ServersState serversState(QList<VpnServerEntity> servers, std::optional<VpnServerEntity> selected = {})
{
    return ServersState(std::nullopt, Status::Success, std::move(selected), std::move(servers));
}

// An engine whose QML sees `state` as AppState.
struct QmlWorld {
    // The import path and the attached state must be in place before a component is compiled, or
    // `import Tessaro.App` and AppState would not resolve. The state is not owned here, so tests
    // declare it before the world and it outlives the engine.
    explicit QmlWorld(AppState& state)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        state.attachTo(engine);
    }

    // Compiles the body from memory and builds its root object at once, so bindings and
    // Component.onCompleted have run when it returns. The caller owns the object and must release
    // it before the engine, which happens by itself when it is declared after the world. Null
    // means the QML did not compile or could not be created; the reason is logged.
    std::unique_ptr<QObject> load(const QByteArray& body)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tessaro.App\n" + body, QUrl(QStringLiteral("test.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning().noquote() << component.errorString();
        return object;
    }

    QQmlEngine engine;
};
} // namespace

class TestAppState : public QObject {
    Q_OBJECT
private slots:
    // Registers QCoro's QML types once, before any test. The scripts below call then() on tasks
    // returned from C++ and depend on it.
    void initTestCase() { QCoro::Qml::registerTypes(); }

    // The bindings read AppState while the object is being created, so a name or type that QML
    // cannot resolve shows up here. The === comparisons check that two reads give the same object,
    // not two equal ones.
    void holdersAreTypedAndBuiltOnce()
    {
        ApiTestEnv env;
        AppState state(AppState::Services::of(env.services));
        QmlWorld world(state);
        auto object =
            world.load("QtObject {\n"
                       "    property var theme: AppState.themeCubit\n"
                       "    property bool same: AppState.homeBloc === AppState.homeBloc\n"
                       "        && AppState.servers === AppState.servers\n"
                       "    property int serversStatus: AppState.serversBloc.state.status\n"
                       "    property bool networkKnown: AppState.networkInfoBloc.state.hasNetworkInfo\n"
                       "    property bool speedRunning: AppState.speedTestBloc.state.status === Status.Loading\n"
                       "    property bool loggedIn: AppState.session.loggedIn\n"
                       "    property bool googleOffered: AppState.account.googleAvailable\n"
                       "    property bool consent: AppState.consent.isAccepted()\n"
                       "    property bool plainLinkOpened: AppState.links.open(\"http://example.com/terms\")\n"
                       "}");
        QVERIFY(object);
        // The holder is converted to QObject* so that both sides have the same pointer type as the
        // one stored in the QML property.
        QCOMPARE(object->property("theme").value<QObject*>(), static_cast<QObject*>(state.themeCubit()));
        QVERIFY(object->property("same").toBool());
        QVERIFY(!object->property("networkKnown").toBool());
        QVERIFY(!object->property("speedRunning").toBool());
        QVERIFY(!object->property("loggedIn").toBool());
        QVERIFY(!object->property("consent").toBool());
        // A link with plain http is refused: open() returns false.
        QVERIFY(!object->property("plainLinkOpened").toBool());
    }

    // What a screen receives from an awaited account operation.
    void accountOperationsResolveToTypedResults_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("emailError");
        const QJsonObject user{{"id", "u1"}, {"email", "ada@example.com"}, {"emailVerified", true}};
        QTest::newRow("signed in") << 200 << QJsonObject{{"data", QJsonObject{{"token", "t"}, {"user", user}}}} << true
                                   << ""
                                   << "";
        // The "errors" entry wins over the general text: the message becomes "Bad e-mail.", the
        // first entry for the field, and not "Invalid input.".
        QTest::newRow("field errors") << 422
                                      << QJsonObject{{"message", "Invalid input."},
                                                     {"code", "VALIDATION_FAILED"},
                                                     {"errors", QJsonObject{{"email", QJsonArray{"Bad e-mail.", "x"}}}}}
                                      << false << "Bad e-mail."
                                      << "Bad e-mail.";
    }
    void accountOperationsResolveToTypedResults()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        ApiTestEnv env;
        env.server.on("POST", "/api/v1/auth/login", TestHttpServer::Answer::json(status, answer));
        AppState state(AppState::Services::of(env.services));
        QmlWorld world(state);
        // login() returns before the server has answered, and the callback fills the properties
        // later. `done` is set last, so once it is true the other three are complete.
        auto object = world.load(
            "QtObject {\n"
            "    property bool done: false\n"
            "    property bool ok\n"
            "    property string message\n"
            "    property string emailError\n"
            "    Component.onCompleted: AppState.account.login(\"ada@example.com\", \"pw\").then(result => {\n"
            "        ok = result.ok\n"
            "        message = result.message\n"
            "        emailError = result.firstFieldError(\"email\")\n"
            "        done = true\n"
            "    })\n"
            "}");
        QVERIFY(object);
        // Keeps the event loop running while it waits; the request, the answer and the callback
        // all need it.
        QTRY_VERIFY(object->property("done").toBool());
        QTEST(object->property("ok").toBool(), "ok");
        QTEST(object->property("message").toString(), "message");
        QTEST(object->property("emailError").toString(), "emailError");
        // The session must agree with the result: signed in after the 200, still signed out after
        // the 422.
        QCOMPARE(state.session()->isLoggedIn(), object->property("ok").toBool());
    }

    // Rows change in place while the same locations stay in the same order.
    void serverListKeepsRowsForTheSameLocations()
    {
        ServerListModel model;
        // Watches the model's signals for the whole test and fails it when they contradict the
        // rows, for example when a row count changes without being announced.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        const QList<VpnServerEntity> first{server("a"), server("b"), server("c")};
        model.follow(serversState(first));
        // Going from no rows to three is a change of the list, so the first follow() counts as one
        // reset.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(resets.count(), 1);

        // A new selection: only the newly selected row changes.
        model.follow(serversState(first, first[1]));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(changes.count(), 1);
        // Row 1 is "b", the server just selected. Nothing was selected before, so no second row
        // had to lose its mark.
        QCOMPARE(changes.last().at(0).toModelIndex().row(), 1);
        QVERIFY(model.data(model.index(1), ServerListModel::SelectedRole).toBool());

        // A reloaded catalogue with the same ids: new records, rows kept; the selection moves.
        changes.clear();
        // Same ids in the same order, with loads going from 10 to 50, 60 and 70.
        const QList<VpnServerEntity> reloaded{server("a", 50), server("b", 60), server("c", 70)};
        model.follow(serversState(reloaded, reloaded[2]));
        QCOMPARE(resets.count(), 1);
        // One signal per row: "a" changes its load, "b" its load and its lost selection, "c" its
        // load and its new selection. The two changes of a row are reported together.
        QCOMPARE(changes.count(), 3);
        QCOMPARE(model.data(model.index(0), ServerListModel::LoadPercentRole).toInt(), 50);
        QVERIFY(!model.data(model.index(1), ServerListModel::SelectedRole).toBool());
        QVERIFY(model.data(model.index(2), ServerListModel::SelectedRole).toBool());
        QCOMPARE(model.data(model.index(2), ServerListModel::FlagRole).toString(), QStringLiteral("🇩🇪"));

        // Another list resets.
        model.follow(serversState({server("c"), server("a")}));
        // "c", "a" differs from "a", "b", "c" in length and order, so rows cannot be matched by
        // position and the model starts over.
        QCOMPARE(resets.count(), 2);
        QCOMPARE(model.count(), 2);
    }

    void deviceListLoadsAndRemoves()
    {
        ApiTestEnv env;
        // Signing in as "d2" is what later makes the second row the current device.
        env.signIn(QStringLiteral("d2"));
        env.server.on(
            "GET", "/api/v1/devices",
            TestHttpServer::Answer::json(200,
                                         QJsonObject{{"data",
                                                      QJsonArray{QJsonObject{{"id", "d1"}, {"model", " Pixel "}},
                                                                 QJsonObject{{"id", "d2"}, {"platform", "linux"}},
                                                                 QJsonObject{{"id", "d3"}}}}}));
        env.server.on("DELETE", "/api/v1/devices/*", TestHttpServer::Answer::empty(204));
        AppState state(AppState::Services::of(env.services));
        QObject page;
        DeviceListModel* devices = state.createDeviceList(&page);
        QAbstractItemModelTester tester(devices, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The list reports loading before the first load() is even called, so a new screen does
        // not briefly appear as an empty list.
        QVERIFY(devices->loading());

        QmlWorld world(state);
        QVERIFY(awaitQml(world, devices, "load()"));
        QVERIFY(!devices->loading());
        QCOMPARE(devices->count(), 3);
        // The display name is chosen in steps: d1 has a model, which is trimmed from " Pixel " to
        // "Pixel"; d2 has just a platform, shown in capitals; d3 has neither and gets the fixed
        // text.
        QCOMPARE(devices->data(devices->index(0), DeviceListModel::DisplayNameRole).toString(),
                 QStringLiteral("Pixel"));
        QCOMPARE(devices->data(devices->index(1), DeviceListModel::DisplayNameRole).toString(),
                 QStringLiteral("LINUX"));
        QCOMPARE(devices->data(devices->index(2), DeviceListModel::DisplayNameRole).toString(),
                 QStringLiteral("Unknown device"));
        // The id this installation was registered under marks the current device.
        QVERIFY(devices->data(devices->index(1), DeviceListModel::IsCurrentRole).toBool());
        QVERIFY(!devices->data(devices->index(0), DeviceListModel::IsCurrentRole).toBool());

        QVERIFY(awaitQml(world, devices, "remove('d1')"));
        // The last request is still the DELETE for d1, so the row was taken out locally and the
        // list was not fetched again.
        QCOMPARE(env.server.last().path, QStringLiteral("/api/v1/devices/d1"));
        QCOMPARE(devices->count(), 2);
        QVERIFY(devices->removingId().isEmpty());

        // A failed load empties the list and says so; the API client shows its own toast.
        env.server.on("GET", "/api/v1/devices", TestHttpServer::Answer::json(500, QJsonObject{}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Devices: list failed"));
        // False alone could also mean a timeout in awaitQml(), so the row count and the error text
        // are checked as well.
        QVERIFY(!awaitQml(world, devices, "load()"));
        QCOMPARE(devices->count(), 0);
        QCOMPARE(devices->error(), QStringLiteral("Couldn't load your devices."));
    }

private:
    // Calls `call` on `target` from QML and returns what its task resolved to.
    static bool awaitQml(QmlWorld& world, QObject* target, const QString& call)
    {
        // The call is pasted into the script as source text, so it must be a JavaScript expression
        // that returns a task. The result is false when the task resolves to something false, but
        // also when the component cannot be built or ten seconds pass.
        QQmlComponent component(&world.engine);
        component.setData(QByteArray("import QtQuick\nQtObject {\n property var target\n property var result\n"
                                     " property bool done: false\n function run() { target.")
                              + call.toUtf8() + ".then(r => { result = r; done = true }) }\n}",
                          QUrl(QStringLiteral("call.qml")));
        // The target is handed over as an initial property, so it is set before run() uses it.
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"target", QVariant::fromValue(target)}}));
        if (!object) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        // Starts the call without waiting for its task. The object must stay alive until the wait
        // below ends, because the callback writes into it.
        QMetaObject::invokeMethod(object.get(), "run");
        if (!QTest::qWaitFor([&] { return object->property("done").toBool(); }, 10000))
            return false;
        return object->property("result").toBool();
    }
};

QTEST_MAIN(TestAppState)
#include "tst_app_state.moc"
