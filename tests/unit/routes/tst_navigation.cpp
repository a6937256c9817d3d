/*
 * Checks where navigation ends up for a given sign-in, verification and gate state, and what that
 * does to the page stack. The first tests call the guard, the resolver and the route table
 * directly, with no router. The later ones drive an AppRouter whose guard state comes from a
 * callback, then compare its stack, its signals and the rows of its page model. Tests with a _data
 * slot run once per row of that table, and steps written as text go through navigate(), so a table
 * row can hold a whole navigation history.
 */
#include "config/routes/app_router.h"
#include "config/routes/navigation_guard.h"
#include "config/routes/route_resolution.h"
#include "config/routes/route_table.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Lets GuardState travel in a QVariant, which addColumn and QFETCH need to carry it from a table
// row to its test.
Q_DECLARE_METATYPE(GuardState)

namespace {
// The values fill GuardState by position, so this order must stay in step with its fields.
// state(true, false, true) is a signed-in, unverified user while maintenance is on.
GuardState state(bool signedIn, bool verified, bool maintenance = false, bool update = false)
{
    return GuardState{signedIn, verified, maintenance, update};
}

// Runs one navigation written as "go /home", "push /profile", "replace profile" or "pop".
void navigate(AppRouter& router, const QString& step)
{
    // Only the first space separates verb and target: "push /webview?title=A&url=b" gives "push"
    // and the rest unchanged, while "pop" gives an empty target that is not used.
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString target = step.section(QLatin1Char(' '), 1);
    // go and push take a location, but replace takes a route name, hence "replace profile" without
    // a slash. For an unknown verb QFAIL marks the test as failed and returns from this helper
    // only.
    if (verb == QLatin1String("go"))
        router.go(target);
    else if (verb == QLatin1String("push"))
        router.push(target);
    else if (verb == QLatin1String("replace"))
        router.replaceNamed(target);
    else if (verb == QLatin1String("pop"))
        router.pop();
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

// The row signals of the router's page model, in order, as "insert 1-1", "remove 2-3"
// and "change 0-0".
class RowLog {
public:
    // Recording starts here, so navigations made before the log exists leave no entry in it.
    explicit RowLog(PageStackModel& model)
    {
        // The connected lambdas copy this local helper through [=], because they run long after
        // the constructor has returned.
        const auto range = [](const QString& what, int first, int last) {
            return QStringLiteral("%1 %2-%3").arg(what).arg(first).arg(last);
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &_context,
                         [=, this](const QModelIndex&, int first, int last) { rows << range("insert", first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &_context,
                         [=, this](const QModelIndex&, int first, int last) { rows << range("remove", first, last); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &_context,
                         [=, this](const QModelIndex& from, const QModelIndex& to) {
                             rows << range("change", from.row(), to.row());
                         });
    }
    QStringList rows;

private:
    // Context object of the connections. Being declared after rows it is destroyed first, which
    // disconnects the lambdas while the list they write to still exists.
    QObject _context;
};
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
    void pageRowsFollowEachNavigation_data();
    void pageRowsFollowEachNavigation();
    void pageModelStaysConsistent();
};

void TestNavigation::redirect_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<GuardState>("state");
    QTest::addColumn<QString>("target"); // "" = stay

    // With both flags set, maintenance wins over update.
    QTest::newRow("maintenance and update at once")
        << "/home" << state(true, true, true, true) << "/blocked?type=maintenance";
    // The gate comes before the sign-in rules: even /login, which a signed-out user needs, gives
    // way to it.
    QTest::newRow("update only") << "/login" << state(false, false, false, true) << "/blocked?type=update";
    QTest::newRow("gate even on splash") << "/" << state(false, false, true) << "/blocked?type=maintenance";
    // Staying matters here: sending this user on to /verify-email would meet the gate again and
    // bounce back without end.
    QTest::newRow("unverified user on the gate stays") << "/blocked" << state(true, false, true) << "";
    // With neither flag set, /blocked has no reason to be shown and leads back to the splash
    // location, from which navigation starts afresh.
    QTest::newRow("gate lifted leaves the gate") << "/blocked" << state(true, true) << "/";
    QTest::newRow("signed out, web view") << "/webview" << state(false, false) << "/login";
    QTest::newRow("signed out, onboarding") << "/onboarding" << state(false, false) << "";
    QTest::newRow("signed out, register") << "/register" << state(false, false) << "";
    QTest::newRow("signed out, splash") << "/" << state(false, false) << "";
    QTest::newRow("signed out, home") << "/home" << state(false, false) << "/login";
    // A signed-out user is sent to sign in before the path is looked up, so an unknown path does
    // not reveal itself as an error at this stage.
    QTest::newRow("signed out, unknown path") << "/nowhere" << state(false, false) << "/login";
    QTest::newRow("verified, verify-email") << "/verify-email" << state(true, true) << "/home";
    QTest::newRow("verified, login stays open") << "/login" << state(true, true) << "";
    QTest::newRow("unverified, profile") << "/profile" << state(true, false) << "/verify-email";
    // The splash stays open to an unverified user, although /profile in the row above does not.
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
    // No redirect becomes a null string, which compares equal to the "" of the table.
    QCOMPARE(result.value_or(QString()), target);
}

void TestNavigation::resolveFollowsTheChain_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<GuardState>("state");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("ok");
    // The resolver must end where the guard has nothing more to change: /home leads to /blocked,
    // and the guard keeps /blocked while maintenance lasts.
    QTest::newRow("gate") << "/home" << state(true, true, true) << "/blocked?type=maintenance" << true;
    QTest::newRow("verified on verify-email") << "/verify-email" << state(true, true) << "/home" << true;
    // The guard sees only /webview, yet the resolved location must still carry the query for the
    // page to read.
    QTest::newRow("query is not part of the path")
        << "/webview?title=A&url=b" << state(true, true) << "/webview?title=A&url=b" << true;
    // The slash is ignored for matching but kept in the resulting location.
    QTest::newRow("trailing slash") << "/home/" << state(true, true) << "/home/" << true;
    // Passing the guard is not enough: a location without a route keeps its text and comes back
    // with an error.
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
    // A verified user needs one redirect from /verify-email to /home, and a limit of 0 allows
    // none.
    QVERIFY(!one.ok());
    QVERIFY(one.error.contains("too many redirects"));
    const RouteResolution two = RouteResolver::resolve("/profile", state(true, false), 1);
    // One redirect is exactly what /profile needs here, since /verify-email then stays, so
    // reaching the limit is still a success.
    QVERIFY(two.ok());
    QCOMPARE(two.location, QStringLiteral("/verify-email"));
}

void TestNavigation::namedLocationsAreEncoded()
{
    // A raw & in the title would end the parameter after "Terms ", so reserved characters inside
    // values are escaped. Spaces become %20, not a plus sign, and the parameters keep the order
    // given.
    QCOMPARE(
        RouteTable::locationOf("webview", {{"title", "Terms & Conditions"}, {"url", "https://x.test/a?b=c d"}}).value(),
        QStringLiteral("/webview?title=Terms%20%26%20Conditions&url=https%3A%2F%2Fx.test%2Fa%3Fb%3Dc%20d"));
    QCOMPARE(RouteTable::locationOf("profile-devices").value(), QStringLiteral("/profile/devices"));
    // An unknown name gives an empty optional, not a made-up location.
    QVERIFY(!RouteTable::locationOf("nope"));
    // Pins the size of the table, so adding or removing a route means changing this number too.
    QCOMPARE(RouteTable::routes().size(), 15);
}

void TestNavigation::goReplacesTheStackAndShellSharesOnePage()
{
    AppRouter router([] { return state(true, true); });
    QCOMPARE(router.location(), QStringLiteral("/"));
    router.go("/home");
    QCOMPARE(router.stack().size(), 1);
    // A copy, because later navigations change the stack. The key is what tells a kept page from a
    // new one at the same position.
    const QString shellKey = router.stack().first().key;
    QVERIFY(router.stack().first().inShell);
    router.go("/speed-test");
    QCOMPARE(router.stack().size(), 1);
    // /home and /speed-test both live in the shell, so moving between them changes the location
    // but keeps the page.
    QCOMPARE(router.stack().first().key, shellKey);
    QCOMPARE(router.path(), QStringLiteral("/speed-test"));
    router.pushNamed("profile");
    QCOMPARE(router.stack().size(), 2);
    // go drops the profile page above the shell and still reuses the shell page below it.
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
    // The value comes back decoded, the reverse of the escaping done when the location was built.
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
    // A failed push still adds a page: the error page, whose text names the location asked for.
    QCOMPARE(router.stack().last().name, QStringLiteral("error"));
    QVERIFY(router.stack().last().error.contains("/nowhere"));
}

void TestNavigation::refreshRunsTheGuardAgain()
{
    // The router's callback reads this variable by reference, so assigning to it changes what the
    // next guard run sees. It is declared before the router in order to outlive it.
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
    // A redirect found by refresh replaces the whole stack, so the profile page cannot be popped
    // back to behind the gate.
    QCOMPARE(router.stack().size(), 1);

    current.maintenance = false; // lifted while the gate is shown
    router.refresh();
    QCOMPARE(router.location(), QStringLiteral("/"));

    router.go("/profile");
    current.signedIn = false; // signing out outside the public locations
    router.refresh();
    QCOMPARE(router.location(), QStringLiteral("/login"));
}

void TestNavigation::pageRowsFollowEachNavigation_data()
{
    // Steps in "before" build the starting stack and are not logged; only "step" has its row
    // signals compared.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("paths"); // the model's pages afterwards, bottom first
    QTest::addColumn<bool>("shellKept");    // the bottom page keeps the shell's key

    QTest::newRow("push") << QStringList{"go /home"} << "push /profile" << QStringList{"insert 1-1"}
                          << QStringList{"/home", "/profile"} << true;
    QTest::newRow("pop") << QStringList{"go /home", "push /profile"} << "pop" << QStringList{"remove 1-1"}
                         << QStringList{"/home"} << true;
    QTest::newRow("nothing to pop") << QStringList{"go /home"} << "pop" << QStringList{} << QStringList{"/home"}
                                    << true;
    // The new page comes in front of the one it replaces, which goes after it.
    QTest::newRow("replace the top") << QStringList{"go /home", "push /profile/devices"} << "replace profile"
                                     << QStringList{"insert 1-1", "remove 2-2"} << QStringList{"/home", "/profile"}
                                     << true;
    QTest::newRow("go to a shell location") << QStringList{"go /home"} << "go /speed-test" << QStringList{"change 0-0"}
                                            << QStringList{"/speed-test"} << true;
    // Pushing one shell location onto another updates the shell page in place, so there is nothing
    // to pop afterwards.
    QTest::newRow("push a shell location onto the shell")
        << QStringList{"go /home"} << "push /network-info" << QStringList{"change 0-0"} << QStringList{"/network-info"}
        << true;
    // The shell row changes first, then the page above it goes.
    QTest::newRow("go to the shell from a page above it")
        << QStringList{"go /home", "push /profile"} << "go /network-info" << QStringList{"change 0-0", "remove 1-1"}
        << QStringList{"/network-info"} << true;
    // Row numbers are those at the time of each signal: inserting /login at 0 moves the two old
    // pages to 1 and 2, which are then removed together.
    QTest::newRow("go elsewhere") << QStringList{"go /home", "push /profile"} << "go /login"
                                  << QStringList{"insert 0-0", "remove 1-2"} << QStringList{"/login"} << false;
    QTest::newRow("push an unknown location") << QStringList{"go /home"} << "push /nowhere" << QStringList{"insert 1-1"}
                                              << QStringList{"/home", "/nowhere"} << true;
}

void TestNavigation::pageRowsFollowEachNavigation()
{
    QFETCH(QStringList, before);
    QFETCH(QString, step);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, paths);
    QFETCH(bool, shellKept);
    AppRouter router([] { return state(true, true); });
    for (const QString& earlier : before)
        navigate(router, earlier);
    // Taken after the starting steps and before the tested one, as the page at the bottom may be
    // another afterwards.
    const QString shellKey = router.stack().first().key;
    PageStackModel& model = *router.pages();
    RowLog log(model);
    navigate(router, step);
    QCOMPARE(log.rows, rows);

    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        // Model row and stack position must agree, with row 0 at the bottom.
        const AppRouter::Page& page = router.stack().at(row);
        QCOMPARE(model.data(index, PageStackModel::KeyRole).toString(), page.key);
        QCOMPARE(model.data(index, PageStackModel::NameRole).toString(), page.name);
        QCOMPARE(model.data(index, PageStackModel::LocationRole).toString(), page.location);
        QCOMPARE(model.data(index, PageStackModel::ErrorRole).toString(), page.error);
        QCOMPARE(model.data(index, PageStackModel::InShellRole).toBool(), page.inShell);
        QCOMPARE(model.get(row).value(QStringLiteral("key")).toString(), page.key);
        shown << model.data(index, PageStackModel::PathRole).toString();
    }
    QCOMPARE(shown, paths);
    QCOMPARE(model.count(), paths.size());
    // Compares two booleans, so a row with shellKept false fails if the old key survives.
    QCOMPARE(model.data(model.index(0), PageStackModel::KeyRole).toString() == shellKey, shellKept);
}

void TestNavigation::pageModelStaysConsistent()
{
    GuardState current = state(true, true);
    AppRouter router([&] { return current; });
    // The tester checks the model's consistency whenever it signals a change and reports
    // violations as test failures. It has to exist before the first navigation to see them all.
    QAbstractItemModelTester tester(router.pages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* step : {"go /home", "push /profile", "push /profile/devices", "replace profile-edit",
                             "push /network-info", "pop", "pop", "go /speed-test", "push /nowhere", "pop",
                             "push /webview?title=A&url=b", "go /login", "push /register", "go /register"})
        navigate(router, QString::fromLatin1(step));
    // Signing out alone moves nothing; the next navigation asks the guard, which turns /home into
    // /login, and the refresh after it finds nothing left to change.
    current.signedIn = false;
    router.go("/home");
    router.refresh();
    QCOMPARE(router.pages()->count(), 1);
    QCOMPARE(router.path(), QStringLiteral("/login"));
}

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
