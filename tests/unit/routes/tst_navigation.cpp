#include "config/routes/app_router.h"
#include "config/routes/navigation_guard.h"
#include "config/routes/route_resolution.h"
#include "config/routes/route_table.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(GuardState)

namespace {
GuardState state(bool signedIn, bool verified, bool maintenance = false, bool update = false)
{
    return GuardState{signedIn, verified, maintenance, update};
}
} // namespace

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void redirect_data();
    void redirect();
    void resolveFollowsTheChain_data();
    void resolveFollowsTheChain();
    void loopsAndLongChainsEndOnTheError();
    void namedLocationsAreEncoded();
    void goReplacesTheStackAndShellSharesOnePage();
    void pushPopAndReplace();
    void refreshRunsTheGuardAgain();
};

void TestNavigation::redirect_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<GuardState>("state");
    QTest::addColumn<QString>("target"); // "" = stay

    QTest::newRow("maintenance and update at once")
        << "/home" << state(true, true, true, true) << "/blocked?type=maintenance";
    QTest::newRow("update only") << "/login" << state(false, false, false, true) << "/blocked?type=update";
    QTest::newRow("gate even on splash") << "/" << state(false, false, true) << "/blocked?type=maintenance";
    QTest::newRow("unverified user on the gate stays") << "/blocked" << state(true, false, true) << "";
    QTest::newRow("gate lifted leaves the gate") << "/blocked" << state(true, true) << "/";
    QTest::newRow("signed out, web view") << "/webview" << state(false, false) << "/login";
    QTest::newRow("signed out, onboarding") << "/onboarding" << state(false, false) << "";
    QTest::newRow("signed out, register") << "/register" << state(false, false) << "";
    QTest::newRow("signed out, splash") << "/" << state(false, false) << "";
    QTest::newRow("signed out, home") << "/home" << state(false, false) << "/login";
    QTest::newRow("signed out, unknown path") << "/nowhere" << state(false, false) << "/login";
    QTest::newRow("verified, verify-email") << "/verify-email" << state(true, true) << "/home";
    QTest::newRow("verified, login stays open") << "/login" << state(true, true) << "";
    QTest::newRow("unverified, profile") << "/profile" << state(true, false) << "/verify-email";
    QTest::newRow("unverified, splash") << "/" << state(true, false) << "";
    QTest::newRow("unverified, verify-email") << "/verify-email" << state(true, false) << "";
    QTest::newRow("verified, home") << "/home" << state(true, true) << "";
}

void TestNavigation::redirect()
{
    QFETCH(QString, path);
    QFETCH(GuardState, state);
    QFETCH(QString, target);
    const auto result = NavigationGuard::redirect(path, state);
    QCOMPARE(result.value_or(QString()), target);
}

void TestNavigation::resolveFollowsTheChain_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<GuardState>("state");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("ok");
    QTest::newRow("gate") << "/home" << state(true, true, true) << "/blocked?type=maintenance" << true;
    QTest::newRow("verified on verify-email") << "/verify-email" << state(true, true) << "/home" << true;
    QTest::newRow("query is not part of the path")
        << "/webview?title=A&url=b" << state(true, true) << "/webview?title=A&url=b" << true;
    QTest::newRow("trailing slash") << "/home/" << state(true, true) << "/home/" << true;
    QTest::newRow("unknown location, signed in") << "/nowhere" << state(true, true) << "/nowhere" << false;
}

void TestNavigation::resolveFollowsTheChain()
{
    QFETCH(QString, location);
    QFETCH(GuardState, state);
    QFETCH(QString, final);
    QFETCH(bool, ok);
    const RouteResolution r = RouteResolver::resolve(location, state);
    QCOMPARE(r.location, final);
    QCOMPARE(r.ok(), ok);
    if (!ok)
        QVERIFY(r.error.contains(location));
}

void TestNavigation::loopsAndLongChainsEndOnTheError()
{
    // The rules themselves never loop; the bookkeeping is checked with a limit of 0 and 1.
    const RouteResolution one = RouteResolver::resolve("/verify-email", state(true, true), 0);
    QVERIFY(!one.ok());
    QVERIFY(one.error.contains("too many redirects"));
    const RouteResolution two = RouteResolver::resolve("/profile", state(true, false), 1);
    QVERIFY(two.ok());
    QCOMPARE(two.location, QStringLiteral("/verify-email"));
}

void TestNavigation::namedLocationsAreEncoded()
{
    QCOMPARE(
        RouteTable::locationOf("webview", {{"title", "Terms & Conditions"}, {"url", "https://x.test/a?b=c d"}}).value(),
        QStringLiteral("/webview?title=Terms%20%26%20Conditions&url=https%3A%2F%2Fx.test%2Fa%3Fb%3Dc%20d"));
    QCOMPARE(RouteTable::locationOf("profile-devices").value(), QStringLiteral("/profile/devices"));
    QVERIFY(!RouteTable::locationOf("nope"));
    QCOMPARE(RouteTable::routes().size(), 15);
}

void TestNavigation::goReplacesTheStackAndShellSharesOnePage()
{
    AppRouter router([] { return state(true, true); });
    QCOMPARE(router.location(), QStringLiteral("/"));
    router.go("/home");
    QCOMPARE(router.stack().size(), 1);
    const QString shellKey = router.stack().first().key;
    QVERIFY(router.stack().first().inShell);
    router.go("/speed-test");
    QCOMPARE(router.stack().size(), 1);
    QCOMPARE(router.stack().first().key, shellKey);
    QCOMPARE(router.path(), QStringLiteral("/speed-test"));
    router.pushNamed("profile");
    QCOMPARE(router.stack().size(), 2);
    router.go("/network-info");
    QCOMPARE(router.stack().size(), 1);
    QCOMPARE(router.stack().first().key, shellKey);
    router.go("/login");
    QVERIFY(router.stack().first().key != shellKey);
}

void TestNavigation::pushPopAndReplace()
{
    AppRouter router([] { return state(true, true); });
    router.go("/home");
    router.pushNamed("webview", {{"title", "Privacy"}, {"url", "https://tessaro.app/privacy"}});
    QCOMPARE(router.stack().size(), 2);
    QCOMPARE(router.queryParameter("title"), QStringLiteral("Privacy"));
    QCOMPARE(router.queryParameter("url"), QStringLiteral("https://tessaro.app/privacy"));
    QCOMPARE(router.queryParameter("missing"), QString());
    router.replaceNamed("profile");
    QCOMPARE(router.stack().size(), 2);
    QCOMPARE(router.path(), QStringLiteral("/profile"));
    router.pop();
    QCOMPARE(router.path(), QStringLiteral("/home"));
    router.pop(); // nothing below: stays
    QCOMPARE(router.stack().size(), 1);
    router.push("/nowhere");
    QCOMPARE(router.stack().last().name, QStringLiteral("error"));
    QVERIFY(router.stack().last().error.contains("/nowhere"));
}

void TestNavigation::refreshRunsTheGuardAgain()
{
    GuardState current = state(true, true);
    AppRouter router([&] { return current; });
    router.go("/home");
    router.pushNamed("profile");
    QSignalSpy changed(&router, &AppRouter::changed);

    router.refresh(); // nothing changed: no navigation
    QCOMPARE(changed.size(), 0);

    current.maintenance = true; // a refresh of the configuration switches maintenance on
    router.refresh();
    QCOMPARE(router.location(), QStringLiteral("/blocked?type=maintenance"));
    QCOMPARE(router.stack().size(), 1);

    current.maintenance = false; // lifted while the gate is shown
    router.refresh();
    QCOMPARE(router.location(), QStringLiteral("/"));

    router.go("/profile");
    current.signedIn = false; // signing out outside the public locations
    router.refresh();
    QCOMPARE(router.location(), QStringLiteral("/login"));
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
