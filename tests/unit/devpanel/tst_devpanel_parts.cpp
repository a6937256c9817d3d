// The devpanel's readers and small rules, each against a table of inputs.
#include "auth/credentials.h"
#include "auth/device_payload.h"
#include "auth/token_vault.h"
#include "catalogue/server_catalogue.h"
#include "http/json_body.h"
#include "http/loopback_redirect.h"
#include "http/route_server.h"
#include "panel_options.h"
#include "standins/oauth_provider.h"
#include "store/panel_database.h"
#include "support/devpanel/http_client.h"
#include "tessaro/clock.h"
#include "tunnel/address_pool.h"
#include "tunnel/wg_keys.h"
#include "tunnel/wireguard_exit.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentMap>
#include <numeric>
#include <sys/stat.h>

// The slots share no state. QTest runs each function ending in _data before its namesake and then
// calls the namesake once per row. In most tables one expected value stands for "refused": -1 for
// durations, empty text for addresses, pools and platforms.
class TestDevpanelParts : public QObject {
    Q_OBJECT

private slots:
    void durations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        // A number without a unit counts as seconds: 90 gives 90,000 ms.
        QTest::newRow("plain seconds") << "90" << qint64(90'000);
        QTest::newRow("ms") << "250ms" << qint64(250);
        QTest::newRow("minutes") << "15m" << qint64(900'000);
        QTest::newRow("hours") << "2h" << qint64(7'200'000);
        // 30 times 86,400,000 is 2,592,000,000, more than a signed 32-bit integer can hold, so the
        // arithmetic has to be done in 64 bits.
        QTest::newRow("days") << "30d" << qint64(2'592'000'000);
        QTest::newRow("negative") << "-5s" << qint64(-1);
        QTest::newRow("unit only") << "s" << qint64(-1);
        QTest::newRow("unknown unit") << "3w" << qint64(-1);
        // As milliseconds this would still fit 64 bits, so the parser refuses it by a limit of its
        // own and not because of overflow.
        QTest::newRow("too long") << "99999999999s" << qint64(-1);
    }
    void durations()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        // The -1 comes from value_or and not from the parser, which returns an empty optional for
        // text it refuses.
        QCOMPARE(parseDuration(text).value_or(-1), ms);
    }

    void listenAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("v4") << "127.0.0.1:8787"
                            << "127.0.0.1:8787";
        // Port 0 is valid in an address to listen on: the system then picks a free port.
        QTest::newRow("any port") << "0.0.0.0:0"
                                  << "0.0.0.0:0";
        QTest::newRow("v6") << "[::1]:8080"
                            << "[::1]:8080";
        // The name is replaced by the IPv4 loopback address, so text() returns numbers. Other host
        // names are refused, as the last row shows.
        QTest::newRow("localhost") << "localhost:9"
                                   << "127.0.0.1:9";
        QTest::newRow("no port") << "127.0.0.1"
                                 << "";
        // Ports end at 65535.
        QTest::newRow("port too big") << "127.0.0.1:70000"
                                      << "";
        QTest::newRow("host name") << "example.com:80"
                                   << "";
    }
    void listenAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        const auto address = ListenAddress::parse(text);
        // Comparing the printed form also checks that an IPv6 address gets its brackets back,
        // without which its port could not be told apart.
        QCOMPARE(address ? address->text() : QString(), parsed);
    }

    void entityTags_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << QByteArray("\"abc\"") << true;
        // The weak marker W/ is ignored in the comparison, as HTTP prescribes for If-None-Match.
        QTest::newRow("weak") << QByteArray("W/\"abc\"") << true;
        QTest::newRow("in a list") << QByteArray("\"x\", \"abc\"") << true;
        QTest::newRow("star") << QByteArray("*") << true;
        QTest::newRow("other") << QByteArray("\"abd\"") << false;
        // The quotes are part of an entity tag, so the bare word is not the same tag.
        QTest::newRow("unquoted") << QByteArray("abc") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void entityTags()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, matches);
        QCOMPARE(etagMatches(header, "\"abc\""), matches);
    }

    void addressPools_data()
    {
        QTest::addColumn<QString>("cidr");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("first");
        // The first host address belongs to the exit, so tunnels start at the second.
        QTest::newRow("/16") << "10.66.0.0/16"
                             << "10.66.0.1"
                             << "10.66.0.2";
        QTest::newRow("host bits ignored") << "10.66.7.9/24"
                                           << "10.66.7.1"
                                           << "10.66.7.2";
        // The smallest pool that works: four addresses, of which the network, the exit and the
        // broadcast address take three and leave one for a tunnel.
        QTest::newRow("/30") << "192.168.5.0/30"
                             << "192.168.5.1"
                             << "192.168.5.2";
        // Two addresses leave no room for a tunnel beside the exit, so parsing itself fails and
        // not the later allocation.
        QTest::newRow("/31 too small") << "192.168.5.0/31"
                                       << ""
                                       << "";
        QTest::newRow("v6") << "fd00::/64"
                            << ""
                            << "";
        QTest::newRow("garbage") << "ten"
                                 << ""
                                 << "";
    }
    void addressPools()
    {
        QFETCH(QString, cidr);
        QFETCH(QString, exit);
        QFETCH(QString, first);
        const auto pool = AddressPool::parse(cidr);
        QCOMPARE(pool ? pool->exitAddress() : QString(), exit);
        // The empty set means nothing is in use yet, so this is the first address the pool gives
        // out.
        QCOMPARE(pool ? pool->allocate({}).value_or(QString()) : QString(), first);
    }

    void poolHandsOutFreeAddressesUntilFull()
    {
        const auto pool = AddressPool::parse("192.168.5.0/29");
        QSet<QString> used;
        // The pool keeps no record of what it gave out; the caller's set is all it goes by.
        // Without the insert the same address would come back every time and the loop would not
        // end.
        while (const auto next = pool->allocate(used))
            used.insert(*next);
        // .0 network, .1 exit, .7 broadcast: five for tunnels.
        QCOMPARE(used.size(), 5);
        QVERIFY(!used.contains("192.168.5.1") && !used.contains("192.168.5.7"));
        // With every other address taken, the freed one in the middle is the only possible answer.
        // A pool that only counted upwards would miss it.
        used.remove("192.168.5.4");
        QCOMPARE(pool->allocate(used).value_or(QString()), QStringLiteral("192.168.5.4"));
    }

    void exitCounters()
    {
        // Generated keys are used because the parser checks the key field, so made-up text would
        // be dropped.
        const QString a = WgKeyPair::generate().publicKey;
        const QString b = WgKeyPair::generate().publicKey;
        // Two good lines, then five to be skipped: no key, a key cut to 20 characters, a counter
        // that is no number, an empty line and a negative counter. Two of the bad lines carry b's
        // key and must not replace or clear its earlier figures.
        const QByteArray output = a.toLatin1() + "\t100\t2000\n" + b.toLatin1() + "\t7\t8\n" + "notakey\t1\t2\n"
            + a.toLatin1().left(20) + "\t1\t2\n" + b.toLatin1() + "\tx\t2\n" + "\n" + b.toLatin1() + "\t-1\t3\n";
        const auto peers = WireGuardExit::parseTransfer(output);
        QCOMPARE(peers.size(), 2);
        // The first number after the key is what the exit received from the peer, the second what
        // it sent.
        QCOMPARE(peers.value(a).received, 100);
        QCOMPARE(peers.value(a).sent, 2000);
        QCOMPARE(peers.value(b).received, 7);
    }

    void interfaceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("wg0") << "wg0" << true;
        QTest::newRow("dash") << "tsr-exit" << true;
        // Sixteen characters. Linux allows fifteen, since its 16-byte name field also holds the
        // closing zero.
        QTest::newRow("too long") << "abcdefghijklmnop" << false;
        // A dash is fine inside a name but not in front, where a command-line tool would take the
        // name for an option.
        QTest::newRow("option") << "--help" << false;
        QTest::newRow("space") << "wg 0" << false;
        // Interface names also appear as path components under /proc and /sys, so a slash would
        // lead elsewhere.
        QTest::newRow("slash") << "../x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void interfaceNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(WireGuardExit::isValidInterfaceName(name), valid);
    }

    void wireGuardKeys()
    {
        const WgKeyPair pair = WgKeyPair::generate();
        QVERIFY(isWgKey(pair.privateKey));
        QVERIFY(isWgKey(pair.publicKey));
        // The public key follows from the private one alone, so storing the private key is enough
        // to restore the pair.
        QCOMPARE(WgKeyPair::publicKeyOf(pair.privateKey), pair.publicKey);
        QVERIFY(WgKeyPair::generate().privateKey != pair.privateKey);
        QVERIFY(!isWgKey("AAAA"));
        // 44 characters is the right length for 32 bytes in base64, so this row fails on the
        // alphabet alone, while the one before fails on length.
        QVERIFY(!isWgKey(QString(44, u'!')));
    }

    void pkceChallenges()
    {
        // The published example pair of the PKCE standard.
        QCOMPARE(OAuthProvider::s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        // 43 and 128 are the shortest and longest lengths allowed, both included; 42 and 129 fall
        // just outside.
        QVERIFY(OAuthProvider::isValidVerifier(QString(43, u'a')));
        QVERIFY(OAuthProvider::isValidVerifier(QString(128, u'~')));
        QVERIFY(!OAuthProvider::isValidVerifier(QString(42, u'a')));
        QVERIFY(!OAuthProvider::isValidVerifier(QString(129, u'a')));
        // At 44 characters the length is fine, so only the plus sign can cause the refusal.
        // Verifiers use letters, digits and - . _ ~ only.
        QVERIFY(!OAuthProvider::isValidVerifier(QString(43, u'a') + u'+'));
    }

    void loopbackRedirects_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:5000/turnstile" << true;
        // The path may be missing, but the port may not, as the "no port" row shows.
        QTest::newRow("localhost") << "http://localhost:5000" << true;
        QTest::newRow("v6") << "http://[::1]:5000/" << true;
        QTest::newRow("no port") << "http://127.0.0.1/" << false;
        QTest::newRow("https") << "https://127.0.0.1:5000/" << false;
        QTest::newRow("other host") << "http://evil.example:5000/" << false;
        QTest::newRow("user info") << "http://evil.example@127.0.0.1:5000/" << false;
        // The host has to be compared as a whole, because this one merely begins with the loopback
        // address.
        QTest::newRow("lookalike") << "http://127.0.0.1.evil.example:5000/" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }
    void loopbackRedirects()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isLoopbackRedirect(QUrl(url)), allowed);
    }

    void redirectKeepsOtherQueryMembers()
    {
        // The new value contains & and +, which must be escaped. A bare & would end the value
        // after "a+b" and start another member named c.
        const QUrl url =
            withQueryItems(QUrl("http://127.0.0.1:1/cb?state=old&keep=yes"), {{"state", "a+b&c"}, {"token", "t"}});
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("keep"), QStringLiteral("yes"));
        QCOMPARE(query.queryItemValue("state", QUrl::FullyDecoded), QStringLiteral("a+b&c"));
        // The given state replaces the old one. With both present, the receiver could read either.
        QCOMPARE(query.allQueryItemValues("state").size(), 1);
    }

    void serverLists_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("problem");
        // The smallest entry that is accepted: id, name and a country with code and name. The
        // failing rows below each break one thing about it.
        const QByteArray good = "{\"id\":\"a\",\"name\":\"A\",\"country\":{\"code\":\"DE\",\"name\":\"Germany\"}}";
        QTest::newRow("array") << "[" + good + "]"
                               << "";
        QTest::newRow("wrapped") << "{\"servers\":[" + good + "]}"
                                 << "";
        // A list without servers is valid and differs from a missing list, which the "object" row
        // covers.
        QTest::newRow("empty") << QByteArray("[]") << "";
        QTest::newRow("not JSON") << QByteArray("[") << "not JSON";
        QTest::newRow("object") << QByteArray("{}") << "expected a list";
        QTest::newRow("number element") << QByteArray("[1]") << "must be an object";
        // Ids must be unique across the whole list, which no entry can show by itself.
        QTest::newRow("duplicate id") << "[" + good + "," + good + "]"
                                      << "used twice";
        QTest::newRow("no country") << QByteArray("[{\"id\":\"a\",\"name\":\"A\"}]") << "`country`";
        QTest::newRow("lower-case code") << QByteArray(
            "[{\"id\":\"a\",\"name\":\"A\",\"country\":{\"code\":\"de\",\"name\":\"G\"}}]")
                                         << "two capital letters";
        // 101 is the first whole number outside the range, and it is refused, not lowered to 100.
        QTest::newRow("load over 100") << QByteArray(
            "[{\"id\":\"a\",\"name\":\"A\",\"loadPercent\":101,\"country\":{\"code\":\"DE\",\"name\":\"G\"}}]")
                                       << "`loadPercent`";
        QTest::newRow("protocols text") << QByteArray(
            "[{\"id\":\"a\",\"name\":\"A\",\"protocols\":\"wireguard\",\"country\":{\"code\":\"DE\",\"name\":\"G\"}}]")
                                        << "`protocols`";
        // A slash would split the id when it is used in a URL path.
        QTest::newRow("bad id") << QByteArray(
            "[{\"id\":\"a/b\",\"name\":\"A\",\"country\":{\"code\":\"DE\",\"name\":\"G\"}}]")
                                << "`id`";
        QTest::newRow("bad host") << QByteArray(
            "[{\"id\":\"a\",\"name\":\"A\",\"hostname\":\"a b\",\"country\":{\"code\":\"DE\",\"name\":\"G\"}}]")
                                  << "`hostname`";
    }
    void serverLists()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, problem);
        QString error;
        const auto servers = parseServerList(json, &error);
        QCOMPARE(servers.has_value(), problem.isEmpty());
        // The problem column holds a part of the expected message. For good rows it is empty and
        // every text contains it, so there the line above does the checking.
        QVERIFY2(error.contains(problem), qPrintable(error));
    }

    void demoListRoundTrips()
    {
        QString error;
        // Writes the built-in list in the configuration format and reads it back, so the writer
        // and the strict reader cannot drift apart unnoticed.
        const auto again = parseServerList(QJsonDocument(serverListConfigJson(demoServerList())).toJson(), &error);
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(again->size(), demoServerList().size());
        // Compared as JSON text, which covers every member the writer puts out. QJsonObject keeps
        // its keys sorted, so the text does not depend on insertion order.
        QCOMPARE(QJsonDocument(serverListConfigJson(*again)).toJson(),
                 QJsonDocument(serverListConfigJson(demoServerList())).toJson());
    }

    void devicePayloads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("platform");
        // DESKTOP says nothing about the system, so the model decides the stored platform: windows
        // gives WINDOWS.
        QTest::newRow("windows desktop") << QByteArray(
            "{\"installationId\":\"a-1\",\"platform\":\"DESKTOP\",\"model\":\"windows\",\"appBuild\":3}")
                                         << "WINDOWS";
        QTest::newRow("linux desktop") << QByteArray(
            "{\"installationId\":\"a-1\",\"platform\":\"DESKTOP\",\"model\":\"linux\"}")
                                       << "LINUX";
        // A platform other than DESKTOP is kept and only put in capitals.
        QTest::newRow("phone") << QByteArray("{\"installationId\":\"a-1\",\"platform\":\"ios\"}") << "IOS";
        // With no model to go by, DESKTOP remains as it is. The unknown member causes no refusal,
        // unlike in the JsonBody test below.
        QTest::newRow("extra members ignored")
            << QByteArray("{\"installationId\":\"a-1\",\"platform\":\"DESKTOP\",\"colour\":\"red\"}") << "DESKTOP";
        QTest::newRow("no id") << QByteArray("{\"platform\":\"DESKTOP\"}") << "";
        QTest::newRow("id with slash") << QByteArray("{\"installationId\":\"a/1\",\"platform\":\"DESKTOP\"}") << "";
        // Text is not converted to a number, so "3" is refused where 3 is accepted.
        QTest::newRow("build as text") << QByteArray(
            "{\"installationId\":\"a\",\"platform\":\"DESKTOP\",\"appBuild\":\"3\"}")
                                       << "";
        QTest::newRow("fractional build")
            << QByteArray("{\"installationId\":\"a\",\"platform\":\"DESKTOP\",\"appBuild\":3.5}") << "";
        // Text that is too long is refused as a whole and not shortened.
        QTest::newRow("long os version") << QByteArray(
            "{\"installationId\":\"a\",\"platform\":\"DESKTOP\",\"osVersion\":\"" + QByteArray(200, 'x') + "\"}")
                                         << "";
    }
    void devicePayloads()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, platform);
        QString error;
        const auto device = readDevicePayload(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(device ? device->platform : QString(), platform);
        // A device and an error exclude each other: exactly one of them is present after each
        // call.
        QCOMPARE(error.isEmpty(), device.has_value());
    }

    void bodyMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::newRow("all good") << QByteArray("{\"text\":\"x\",\"flag\":true,\"count\":3}") << true << 200;
        // An empty body counts as an object without members, which is enough because all three
        // members are optional here.
        QTest::newRow("empty body") << QByteArray("") << true << 200;
        QTest::newRow("nulls are absent") << QByteArray("{\"text\":null,\"flag\":null,\"count\":null}") << true << 200;
        QTest::newRow("flag as text") << QByteArray("{\"flag\":\"true\"}") << false << 422;
        QTest::newRow("count fractional") << QByteArray("{\"count\":1.5}") << false << 422;
        // A valid JSON number and a whole one, yet far beyond any integer type, so the range must
        // be checked before it is converted.
        QTest::newRow("count huge") << QByteArray("{\"count\":1e300}") << false << 422;
        // One character more than the limit of 10 that the test passes to text().
        QTest::newRow("text too long") << "{\"text\":\"" + QByteArray(11, 'x') + "\"}" << false << 422;
        QTest::newRow("unknown") << QByteArray("{\"other\":1}") << false << 422;
        // Two kinds of failure: 400 when the body is not a JSON object at all, 422 when it is one
        // but a member is wrong.
        QTest::newRow("nested garbage") << QByteArray("{\"text\":\"x\"") << false << 400;
        QTest::newRow("scalar") << QByteArray("42") << false << 400;
    }
    void bodyMembers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(int, status);
        // The names listed here are the ones a body may contain, which is why "other" is refused
        // even though nothing reads it.
        JsonBody body = JsonBody::parse(json, {"text", "flag", "count"});
        body.text("text", false, 10);
        body.boolean("flag", false);
        body.integer("count", false);
        // Asked after all the readers have run, since each can add a failure. The readers may be
        // called on a body that has already failed to parse.
        QCOMPARE(body.ok(), ok);
        // Good rows have no failure to look at, so their status column is not compared.
        if (!ok)
            QCOMPARE(body.failure().status, status);
    }

    void routerAnswersEveryRequest_data()
    {
        QTest::addColumn<bool>("jsonErrors");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("match") << true << QByteArray("GET") << "/items/42" << 200 << QByteArray("{\"id\":\"42\"}");
        // No HEAD route is registered, so the GET route answers and the server leaves out the
        // body.
        QTest::newRow("head has no body") << true << QByteArray("HEAD") << "/items/42" << 200 << QByteArray();
        // The path is known and only the method is not, which makes it 405 and not 404.
        QTest::newRow("other method") << true << QByteArray("PUT") << "/items/42" << 405
                                      << QByteArray("METHOD_NOT_ALLOWED");
        // The star stands for exactly one path segment, so /items/42/more matches no route.
        QTest::newRow("unknown path") << true << QByteArray("GET") << "/items/42/more" << 404
                                      << QByteArray("NOT_FOUND");
        // With JSON errors off, the same kind of miss has a status and no body.
        QTest::newRow("plain listener") << false << QByteArray("GET") << "/nothing" << 404 << QByteArray();
        QTest::newRow("handler throws") << true << QByteArray("GET") << "/broken" << 500
                                        << QByteArray("INTERNAL_ERROR");
    }
    void routerAnswersEveryRequest()
    {
        QFETCH(bool, jsonErrors);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        RouteServer server("test", jsonErrors);
        // args holds what the stars matched, in order, so value(0) is "42" for /items/42.
        server.route("GET", "/items/*", [](const Call& call) {
            return Reply::json(QJsonObject{{"id", call.args.value(0)}});
        });
        // The return type must be written out: a lambda that only throws would be deduced as
        // returning void. The exception has to become a 500 reply and not leave the server.
        server.route("GET", "/broken", [](const Call&) -> Reply { throw DatabaseError("Store: disk full"); });
        // Port 0 lets the system choose, so parallel test runs do not collide. The real port comes
        // back, and 0 means that listening failed.
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        HttpClient http(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        const HttpResult r = http.send(method, path);
        QCOMPARE(r.status, status);
        // An empty column demands an empty body; otherwise the text only has to occur somewhere in
        // it, which leaves the rest of the error object open.
        QVERIFY2(body.isEmpty() ? r.body.isEmpty() : r.body.contains(body), r.body.constData());
        // HEAD must announce the length GET would have sent: {"id":"42"} has 11 characters.
        if (method == "HEAD")
            QCOMPARE(r.header("Content-Length"), QByteArray("11"));
    }

    void shortLivedTokens()
    {
        // Time moves only when the test moves it, so expiry is checked exactly and without
        // waiting.
        ManualClock clock;
        TokenVault vault(clock);
        const QString code = vault.issue("oauth-code", QJsonObject{{"email", "a@example.com"}}, 1000);
        const QString identity = vault.issue("firebase-id", QJsonObject{{"email", "b@example.com"}}, 1000);
        QVERIFY(!vault.peek("turnstile", code)); // another kind
        // A take with the wrong token must not use up the right one, which the next line still
        // redeems.
        QVERIFY(!vault.take("oauth-code", code + "x"));
        QCOMPARE(vault.take("oauth-code", code)->value("email").toString(), QStringLiteral("a@example.com"));
        QVERIFY(!vault.take("oauth-code", code)); // used up
        QVERIFY(vault.peek("firebase-id", identity));
        QVERIFY(vault.peek("firebase-id", identity)); // peeking keeps it
        // The lifetime was 1000 and exactly 1000 has passed: a token is already invalid at that
        // moment, not one step later.
        clock.advance(1000);
        QVERIFY(!vault.peek("firebase-id", identity)); // expired
    }

    void passwordHashes()
    {
        // The lowest cost keeps the test quick. The cost is part of the argon2id text, so
        // verifyPassword needs no cost argument.
        const QString hash = Credentials::hashPassword("correct horse", Credentials::HashCost::Min);
        QVERIFY(hash.startsWith("$argon2id$"));
        QVERIFY(!hash.contains("correct horse"));
        QVERIFY(Credentials::verifyPassword(hash, "correct horse"));
        QVERIFY(!Credentials::verifyPassword(hash, "correct horsE"));
        // An empty or damaged stored hash counts as a wrong password and raises no exception.
        QVERIFY(!Credentials::verifyPassword("", "correct horse"));
        QVERIFY(!Credentials::verifyPassword("$argon2id$garbage", "correct horse"));
        // Each hash has its own random salt, so equal passwords cannot be recognised by comparing
        // hashes.
        QVERIFY(Credentials::hashPassword("correct horse", Credentials::HashCost::Min) != hash);
    }

    void databaseFilesAreOwnerOnly_data()
    {
        QTest::addColumn<bool>("leftReadable");
        QTest::newRow("new file") << false;
        QTest::newRow("files an earlier run left readable") << true;
    }
    void databaseFilesAreOwnerOnly()
    {
        QFETCH(bool, leftReadable);
        QTemporaryDir dir;
        const QString path = dir.filePath("panel.sqlite");
        // With this mask, new files normally become readable for everyone. A stricter mask
        // inherited from the shell would hide a database that does not set its own permissions.
        const mode_t previous = ::umask(022);
        // The mask belongs to the whole process. The guard puts it back even when a failing check
        // returns early.
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        if (leftReadable) {
            for (const QString& file : {path, path + "-wal"}) {
                QFile made(file);
                QVERIFY(made.open(QIODevice::WriteOnly));
            }
            // Confirms the starting point: if the file were not readable by others now, the row
            // would prove nothing.
            QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
        }
        PanelDatabase db(path);
        // A write is needed before the -wal and -shm files are sure to exist. The database stays
        // open during the checks because SQLite normally removes both when the last connection
        // closes.
        db.setSetting("probe", "written");
        for (const QString& file : {path, path + "-wal", path + "-shm"}) {
            // The word struct is required, since the function stat hides the type of the same
            // name.
            struct stat info {};
            QVERIFY2(::stat(QFile::encodeName(file).constData(), &info) == 0, qPrintable(file));
            // The mask drops the file type bits and leaves the permissions. 0600 is read and write
            // for the owner and nothing for anyone else.
            QCOMPARE(info.st_mode & 0777, mode_t(0600));
        }
    }

    void unknownAddressChecksShareTheirDecoyAcrossThreads()
    {
        // The hashing threads check passwords of unknown addresses at the same time; under
        // ThreadSanitizer this is where a shared decoy would be reported.
        QList<int> calls(32);
        std::iota(calls.begin(), calls.end(), 0);
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        // Returns only after every call has finished, so the list and the pool outlive the work.
        // No result is compared: the test is about the calls running side by side.
        QtConcurrent::blockingMap(&pool, calls, [](int n) {
            Credentials::verifyAgainstNothing(QStringLiteral("guess %1").arg(n), Credentials::HashCost::Min);
        });
    }

    void secretsLookRight()
    {
        static const QRegularExpression sixDigits("^[0-9]{6}$");
        // Repeated because a code below 100000 needs leading zeros. With even draws one code in
        // ten is that low, so fifty rounds will almost surely include some.
        for (int i = 0; i < 50; ++i)
            QVERIFY(sixDigits.match(Credentials::sixDigitCode()).hasMatch());
        // 32 random bytes make 43 base64 characters once the padding is left off.
        QCOMPARE(Credentials::randomToken(32).size(), 43);
        QVERIFY(Credentials::sameBytes("abc", "abc"));
        QVERIFY(!Credentials::sameBytes("abc", "abd"));
        // A shared beginning is not enough: different lengths must compare as unequal without
        // reading past the shorter text.
        QVERIFY(!Credentials::sameBytes("abc", "abcd"));
    }
};

QTEST_GUILESS_MAIN(TestDevpanelParts)
#include "tst_devpanel_parts.moc"
