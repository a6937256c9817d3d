/*
 * Checks the network lookup from JSON parsing up to the state the bloc shows. The model tests turn
 * an answer into the model's own JSON and reject fields of the wrong type. The other tests create
 * an ApiTestEnv, call useLookup() to direct the data source to its local server, script that
 * server, and then run the use case or the bloc through the service locator. They pin which
 * answers count as a result, which of two overlapping lookups wins, and what remains after a
 * failed refresh.
 */
#include "core/app/service_locator.h"
#include "core/helpers/json_read.h"
#include "features/network_info/data/datasources/network_info_remote_datasource_impl.h"
#include "features/network_info/data/models/network_info_model.h"
#include "features/network_info/domain/usecases/get_network_info_usecase.h"
#include "features/network_info/presentation/bloc/network_info_bloc.h"
#include "support/api_test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {
// A successful answer in the service's nested form, with the time zone and connection as objects.
// It leaves out optional fields such as the coordinates and country code.
QJsonObject answer(const QString& ip)
{
    return QJsonObject{{"success", true},
                       {"ip", ip},
                       {"country", "Germany"},
                       {"city", "Berlin"},
                       {"region", "Berlin"},
                       {"postal", "10115"},
                       {"timezone", QJsonObject{{"id", "Europe/Berlin"}}},
                       {"connection", QJsonObject{{"asn", 13335}, {"isp", "Example ISP"}}}};
}

// Points the lookup at the test server's /lookup path.
void useLookup(ApiTestEnv& env)
{
    // The address is computed now and captured by value, so the factory can run later without
    // referring to env.
    const QString url = env.server.url(QStringLiteral("/lookup")).toString();
    // Registered under the interface type, so the use case and the bloc reach the test server
    // without knowing of it. This has to happen before they are first used.
    sl.registerLazySingleton<NetworkInfoRemoteDatasource>(
        [url] { return std::make_shared<NetworkInfoRemoteDatasourceImpl>(url); });
}
} // namespace

class TestNetworkInfo : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a service answer with the exact JSON the model must write. Names change on
    // the way: country_code becomes countryCode, postal becomes zip, and timezone.id becomes a
    // plain timezone.
    void model_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("modelJson");
        // The "as" text is put together from two fields: asn 13335 and org "Example Net" give
        // "AS13335 Example Net". The org is preferred here although an isp is present too.
        QTest::newRow("full") << QByteArray(R"({"success":true,"ip":"1.2.3.4","country":"Germany","country_code":"DE",)"
                                            R"("region_code":"BE","region":"Berlin","city":"Berlin","postal":"10115",)"
                                            R"("latitude":52.5,"longitude":13,"timezone":{"id":"Europe/Berlin"},)"
                                            R"("connection":{"asn":13335,"org":"Example Net","isp":"Ex ISP"}})")
                              << QByteArray(
                                     R"({"status":"success","country":"Germany","countryCode":"DE","region":"BE",)"
                                     R"("regionName":"Berlin","city":"Berlin","zip":"10115","lat":52.5,"lon":13,)"
                                     R"("timezone":"Europe/Berlin","isp":"Ex ISP","org":"Example Net",)"
                                     R"("as":"AS13335 Example Net","query":"1.2.3.4"})");
        // The asn is accepted as text as well as a number, and with no name to add the result is
        // just "AS13335", without a trailing space. A missing success flag reads as "fail", and
        // absent fields are written as null instead of being left out.
        QTest::newRow("asn without org or isp")
            << QByteArray(R"({"connection":{"asn":"13335"}})")
            << QByteArray(R"({"status":"fail","country":null,"countryCode":null,"region":null,"regionName":null,)"
                          R"("city":null,"zip":null,"lat":null,"lon":null,"timezone":null,"isp":null,"org":null,)"
                          R"("as":"AS13335","query":null})");
        // Only a boolean true counts as success, so the text "true" gives "fail". With no org, the
        // isp takes its place in "AS1 I", while the org field itself stays null.
        QTest::newRow("isp when no org, success not boolean")
            << QByteArray(R"({"success":"true","ip":null,"connection":{"asn":1,"isp":"I"}})")
            << QByteArray(R"({"status":"fail","country":null,"countryCode":null,"region":null,"regionName":null,)"
                          R"("city":null,"zip":null,"lat":null,"lon":null,"timezone":null,"isp":"I","org":null,)"
                          R"("as":"AS1 I","query":null})");
    }
    // Compares bytes, so the order of the keys and the written nulls are part of what is pinned.
    void model()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, modelJson);
        QCOMPARE(NetworkInfoModel::fromJson(QJsonDocument::fromJson(json).object()).toJson(), modelJson);
    }

    // A missing or null field is fine, as the rows of model_data() show, but a present one of the
    // wrong type must throw. That holds for nested values too, such as a time zone id given as a
    // number.
    void wrongTypeFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("postal number") << QByteArray(R"({"postal":10115})");
        QTest::newRow("latitude text") << QByteArray(R"({"latitude":"52"})");
        QTest::newRow("timezone text") << QByteArray(R"({"timezone":"Europe/Berlin"})");
        QTest::newRow("timezone id number") << QByteArray(R"({"timezone":{"id":1}})");
        QTest::newRow("connection list") << QByteArray(R"({"connection":[]})");
        QTest::newRow("org boolean") << QByteArray(R"({"connection":{"org":true}})");
    }
    void wrongTypeFails()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(MalformedRecord, NetworkInfoModel::fromJson(QJsonDocument::fromJson(json).object()));
    }

    // The ok column says whether the use case must return a result. A status of 200 alone isn't
    // enough: the body must also report success and name an address.
    void lookupThroughTheLayers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("answer") << 200 << QJsonValue(answer("1.2.3.4")) << true;
        // An answer that does not say it succeeded, or names no address, describes nothing.
        QTest::newRow("success false") << 200 << QJsonValue(QJsonObject{{"success", false}, {"ip", "1.2.3.4"}})
                                       << false;
        QTest::newRow("success without address")
            << 200 << QJsonValue(QJsonObject{{"success", true}, {"country", "Germany"}}) << false;
        // The smallest answer that counts: the success flag and an address, with everything else
        // missing.
        QTest::newRow("only an address") << 200 << QJsonValue(QJsonObject{{"success", true}, {"ip", "1.2.3.4"}})
                                         << true;
        QTest::newRow("postal number") << 200 << QJsonValue(QJsonObject{{"postal", 1}}) << false;
        QTest::newRow("not an object") << 200 << QJsonValue(QJsonArray{1}) << false;
        QTest::newRow("error status") << 429 << QJsonValue(QJsonObject{}) << false;
    }
    // Runs the real use case against the scripted answer, so parsing, the data source and the
    // mapping of errors to failures are tested together.
    void lookupThroughTheLayers()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(bool, ok);
        ApiTestEnv env;
        useLookup(env);
        env.server.on("GET", "/lookup", TestHttpServer::Answer::json(status, body));
        // Has to be announced before the lookup runs. It also acts as a check, because Qt Test
        // fails the test if the expected warning never appears.
        if (!ok)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Network Info Remote DataSource: "));
        const auto result = awaitTask(sl.get<GetNetworkInfoUseCase>()(NoParams{}));
        QCOMPARE(result.isOk(), ok);
        // A malformed body and an error status such as 429 end in the same kind of failure.
        if (!ok)
            QVERIFY(result.failure().isUnknown());
        QVERIFY(!env.server.last().hasHeader("Authorization"));
    }

    void newestLookupWinsWhateverTheOrderOfAnswers()
    {
        ApiTestEnv env;
        // Signing in gives the session a token, without which the check for a missing
        // Authorization header at the end would prove little.
        env.signIn();
        useLookup(env);
        // Counts the lookups that reach the server. The handler uses it to tell them apart: call 1
        // is held back for 80 ms, call 2 is answered at once, so the answers arrive in reverse
        // order.
        int calls = 0;
        // The first lookup is answered late, the second at once.
        env.server.on("GET", "/lookup", [&calls](const TestHttpServer::Received&) {
            ++calls;
            return calls == 1 ? TestHttpServer::Answer::json(200, answer("1.1.1.1")).withDelay(80)
                              : TestHttpServer::Answer::json(200, answer("2.2.2.2"));
        });
        NetworkInfoBloc bloc;
        bloc.add(GetNetworkInfo{});
        bloc.add(GetNetworkInfo{});
        // The state is already Loading here, before the event loop has had a chance to deliver an
        // answer.
        QCOMPARE(bloc.state().status(), Status::Loading);
        QCoro::waitFor(bloc.settled());
        // Both lookups must really have been sent; had the second been dropped or merged, the test
        // would show nothing about their order.
        QCOMPARE(calls, 2);
        QCOMPARE(bloc.state().status(), Status::Success);
        // The result belongs to the second lookup, although the first one's answer comes in later.
        QCOMPARE(bloc.state().networkInfoEntity()->query, std::optional<QString>("2.2.2.2"));
        QVERIFY(!env.server.last().hasHeader("Authorization")); // no session token to outside services
    }

    // Loads an entity first and then lets a second lookup fail. The state must report the error
    // with a message and still hold the earlier entity.
    void failedRefreshKeepsTheEntity()
    {
        ApiTestEnv env;
        useLookup(env);
        env.server.on("GET", "/lookup", TestHttpServer::Answer::json(200, answer("1.2.3.4")));
        NetworkInfoBloc bloc;
        bloc.add(GetNetworkInfo{});
        QCoro::waitFor(bloc.settled());
        // Scripts the same route again, so the refresh meets a 500 where the first lookup got its
        // answer.
        env.server.on("GET", "/lookup", TestHttpServer::Answer::json(500, QJsonObject{}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Network Info Remote DataSource: "));
        bloc.add(GetNetworkInfo{});
        QCoro::waitFor(bloc.settled());
        QCOMPARE(bloc.state().status(), Status::Error);
        QVERIFY(bloc.state().message().has_value());
        QCOMPARE(bloc.state().networkInfoEntity()->query, std::optional<QString>("1.2.3.4"));
        // A second field is compared to show that the entity was kept whole. Its value was taken
        // out of the nested timezone object.
        QCOMPARE(bloc.state().networkInfoEntity()->timezone, std::optional<QString>("Europe/Berlin"));
    }
};

QTEST_GUILESS_MAIN(TestNetworkInfo)
#include "tst_network_info.moc"
