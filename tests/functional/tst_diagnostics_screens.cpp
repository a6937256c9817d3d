// The diagnostics screens in the whole client against the devpanel's stand-ins: what the
// network information page shows and keeps, and speed test runs on a line of a set speed.
#include "app_session.h"
#include "screen_comparison.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

namespace {
// The cases append a child's name to these paths, as in "/ipCard", to reach the items on a page.
const QString networkPage = QStringLiteral("page:shell/networkInfoPage");
const QString speedPage = QStringLiteral("page:shell/speedTestPage");
constexpr int errorStatus = 3; // Status.Error

// Signs in as the devpanel's demo account and opens `location`.
bool openSignedIn(BridgeClient& bridge, const QString& location)
{
    if (!bridge.waitFor(QStringLiteral("page:splash")).value("ok").toBool())
        return false;
    // The answer to the login call is not looked at; the wait for the signed-in state decides
    // whether it worked.
    bridge.invokeSingleton(QStringLiteral("AppState"), QStringLiteral("account.login"),
                           {QStringLiteral("demo@tessaro.test"), QStringLiteral("tessaro-demo")});
    if (!bridge.waitForSingleton(QStringLiteral("AppState"), QStringLiteral("session.loggedIn"), true)
             .value("ok")
             .toBool())
        return false;
    // True means that the router took the call, not that the page has loaded, so callers still
    // wait for a property of the page.
    return bridge.invokeSingleton(QStringLiteral("Router"), QStringLiteral("go"), {location}).value("ok").toBool();
}

QString text(BridgeClient& bridge, const QString& path, const QString& property)
{
    // Going through QVariant lets a number be read as text too. A missing property gives an empty
    // string.
    return bridge.get(path, property).value(QStringLiteral("value")).toVariant().toString();
}

double number(BridgeClient& bridge, const QString& path, const QString& property)
{
    // A figure that the client holds as text is converted as well; a missing or non-numeric one
    // gives 0.
    return bridge.get(path, property).value(QStringLiteral("value")).toVariant().toDouble();
}

// Mbps the devpanel served in its finished transfers of `kind`.
QList<double> served(AppSession& session, const QString& kind)
{
    QList<double> rates;
    const QJsonArray transfers = session.admin().get(QStringLiteral("/dev/speed-test")).json()["transfers"].toArray();
    for (const QJsonValue& t : transfers) {
        // Bytes times 8 are bits, and milliseconds times 1000 are the divisor that leaves megabits
        // per second: 10,000,000 bytes in 1000 ms are 80,000,000 / 1,000,000 = 80 Mbps. Unfinished
        // transfers are left out, as their byte count does not stand for a whole run.
        if (t["kind"].toString() == kind && t["state"].toString() == QLatin1String("done"))
            rates << t["bytes"].toDouble() * 8 / (t["ms"].toDouble() * 1000);
    }
    return rates;
}

bool within5Percent(double measured, double reference)
{
    // For a reference of 80 this accepts 76 to 84. A reference of 0 is refused, so a transfer that
    // never took place cannot match a shown 0.
    return reference > 0 && std::abs(measured - reference) <= 0.05 * reference;
}
} // namespace

// Several cases look at both ends: they set or read the devpanel's state through admin() and
// compare it with what the bridge reports from the page.
class TestDiagnosticsScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    void networkInfoShowsWhatTheLookupAnswers()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY(openSignedIn(bridge, QStringLiteral("/network-info")));
        QVERIFY_BRIDGE(bridge.waitForValue(networkPage, QStringLiteral("loading"), false));

        // The expected values are asked of the same lookup service the client was pointed at, so
        // the test does not repeat the devpanel's data.
        HttpClient lookup(session.panel().ipLookup());
        const QJsonObject expected = lookup.get(QStringLiteral("/json")).json().toObject();
        QVERIFY(expected["success"].toBool());
        // The card is read afresh on each call, so the same lambda serves for the values after the
        // refresh further down.
        const auto value = [&](const char* card) {
            return text(bridge, networkPage + "/" + card, QStringLiteral("value"));
        };
        QCOMPARE(value("ipCard"), expected["ip"].toString());
        QCOMPARE(value("ispCard"), expected["connection"]["isp"].toString());
        QCOMPARE(value("locationCard"),
                 QStringLiteral("%1, %2, %3")
                     .arg(expected["city"].toString(), expected["region"].toString(), expected["country"].toString()));
        QCOMPARE(value("postalCard"), expected["postal"].toString());
        QCOMPARE(value("timezoneCard"), expected["timezone"]["id"].toString());
        QVERIFY_BRIDGE(bridge.waitForValue(networkPage + "/networkInfoError", QStringLiteral("visible"), false));

        // A refresh that fails keeps the values, with no error view; F5 refreshes.
        QCOMPARE(session.admin().post(QStringLiteral("/dev/ip-lookup"), QJsonObject{{"failing", true}}).status, 200);
        QVERIFY_BRIDGE(bridge.request({{"cmd", "keys"}, {"keys", QJsonArray{"F5"}}}));
        // The error status shows that the refresh has run and failed. Reading the cards before
        // that could find the old values merely because nothing had happened yet.
        QVERIFY_BRIDGE(bridge.waitForValue(networkPage, QStringLiteral("status"), errorStatus));
        QCOMPARE(value("ipCard"), expected["ip"].toString());
        QCOMPARE(value("timezoneCard"), expected["timezone"]["id"].toString());
        QVERIFY_BRIDGE(bridge.waitForValue(networkPage + "/networkInfoError", QStringLiteral("visible"), false));
    }

    void firstLookupFailingShowsTheErrorWithRetry()
    {
        // With the lookup switched off, clientEnvironment() gives the client an address where
        // nothing listens, so its very first request fails and there are no earlier values to
        // keep.
        AppSession session({QStringLiteral("--no-ip-lookup")});
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY(openSignedIn(bridge, QStringLiteral("/network-info")));
        QVERIFY_BRIDGE(bridge.waitForValue(networkPage + "/networkInfoError", QStringLiteral("visible"), true));
        // The service is still off, so the retry has to end in the same error view.
        QVERIFY_BRIDGE(bridge.click(networkPage + "/networkInfoError/retryButton"));
        QVERIFY_BRIDGE(bridge.waitForValue(networkPage, QStringLiteral("status"), errorStatus));
        QVERIFY_BRIDGE(bridge.waitForValue(networkPage + "/networkInfoError", QStringLiteral("visible"), true));
    }

    // A run on a line of 80 Mbps down and 40 up: "Testing…" and disabled while it runs, the
    // needle through download then upload, and at the end ping, quality and "Recheck",
    // with figures that match what the devpanel served.
    void speedTestRunsOnEntering()
    {
        AppSession session;
        LAUNCH_APP(session);
        // The speeds are set before the page opens, because entering it starts the run.
        QCOMPARE(session.admin()
                     .post(QStringLiteral("/dev/speed-test"), QJsonObject{{"downloadMbps", 80}, {"uploadMbps", 40}})
                     .status,
                 200);
        BridgeClient& bridge = session.bridge();
        QVERIFY(openSignedIn(bridge, QStringLiteral("/speed-test")));
        const QString button = speedPage + "/speedTestButton";
        QVERIFY_BRIDGE(bridge.waitForValue(button, QStringLiteral("label"), QStringLiteral("Testing…")));
        QCOMPARE(bridge.get(button, QStringLiteral("enabled")).value("value").toBool(), false);

        // Follow the needle until the run ends.
        QStringList phases;
        // The highest needle value seen in each phase. Whatever is not labelled "Download" counts
        // towards the upload one, which the check of the phase list after the loop makes exact.
        double downloadNeedle = 0;
        double uploadNeedle = 0;
        QElapsedTimer limit;
        limit.start();
        // The loop normally ends when the button's label changes. The limit of 60 seconds keeps a
        // stuck run from hanging the test; the wait for "Recheck" below then reports it.
        while (text(bridge, button, QStringLiteral("label")) == QStringLiteral("Testing…") && limit.elapsed() < 60000) {
            const QString phase = text(bridge, speedPage + "/phaseChip", QStringLiteral("label"));
            const double needle = number(bridge, speedPage + "/speedGauge", QStringLiteral("needleValue"));
            // Repeated looks at one phase are folded: Download, Download, Upload is kept as
            // Download, Upload. A return to an earlier phase would still add an entry.
            if (phases.isEmpty() || phases.last() != phase)
                phases << phase;
            (phase == QStringLiteral("Download") ? downloadNeedle : uploadNeedle) =
                std::max(phase == QStringLiteral("Download") ? downloadNeedle : uploadNeedle, needle);
            QVERIFY_BRIDGE(bridge.waitFor(speedPage)); // one frame's round trip between looks
        }
        // The whole list is compared, so a wrong order, a skipped phase or an extra label fails.
        QCOMPARE(phases, (QStringList{QStringLiteral("Download"), QStringLiteral("Upload")}));
        QVERIFY(downloadNeedle > 0);
        QVERIFY(uploadNeedle > 0);

        QVERIFY_BRIDGE(bridge.waitForValue(button, QStringLiteral("label"), QStringLiteral("Recheck")));
        QCOMPARE(bridge.get(button, QStringLiteral("enabled")).value("value").toBool(), true);
        QVERIFY(!text(bridge, speedPage + "/pingTile", QStringLiteral("value")).isEmpty());
        QCOMPARE(bridge.get(speedPage + "/pingTile", QStringLiteral("skeleton")).value("value").toBool(), false);
        QVERIFY(text(bridge, speedPage + "/qualityTile", QStringLiteral("value")).endsWith(QLatin1Char('%')));
        QVERIFY(QStringList({"Excellent", "Good", "Average", "Poor"})
                    .contains(text(bridge, speedPage + "/qualityTile", QStringLiteral("unit"))));

        const QList<double> down = served(session, QStringLiteral("download"));
        const QList<double> up = served(session, QStringLiteral("upload"));
        // One run makes exactly one finished transfer each way. The size checks also guard the
        // indexing with [0] below.
        QCOMPARE(down.size(), 1);
        QCOMPARE(up.size(), 1);
        const double shownDown = number(bridge, speedPage + "/downloadTile", QStringLiteral("value"));
        const double shownUp = number(bridge, speedPage + "/uploadTile", QStringLiteral("value"));
        // The figure is held against the rate the devpanel measured and not against the 80 Mbps
        // asked for, so a slow machine does not fail the case. If 78 was served, 74.1 to 81.9 may
        // be shown.
        QVERIFY2(within5Percent(shownDown, down[0]),
                 qPrintable(QString("download %1 shown, %2 served").arg(shownDown).arg(down[0])));
        QVERIFY2(within5Percent(shownUp, up[0]),
                 qPrintable(QString("upload %1 shown, %2 served").arg(shownUp).arg(up[0])));
    }

    // Leaving during a run and coming back joins the run: one transfer at a time, one set
    // of figures, those of the transfers the devpanel served.
    void returningDuringARunJoinsIt()
    {
        AppSession session;
        LAUNCH_APP(session);
        QCOMPARE(session.admin()
                     .post(QStringLiteral("/dev/speed-test"), QJsonObject{{"downloadMbps", 40}, {"uploadMbps", 40}})
                     .status,
                 200);
        BridgeClient& bridge = session.bridge();
        QVERIFY(openSignedIn(bridge, QStringLiteral("/speed-test")));
        // The tile losing its skeleton shows that the run has reached the download, the point at
        // which the page is left.
        QVERIFY_BRIDGE(bridge.waitForValue(speedPage + "/downloadTile", QStringLiteral("skeleton"), false));

        QVERIFY_BRIDGE(
            bridge.invokeSingleton(QStringLiteral("Router"), QStringLiteral("go"), {QStringLiteral("/network-info")}));
        QVERIFY_BRIDGE(bridge.waitFor(networkPage));
        QVERIFY_BRIDGE(
            bridge.invokeSingleton(QStringLiteral("Router"), QStringLiteral("go"), {QStringLiteral("/speed-test")}));
        QVERIFY_BRIDGE(bridge.waitFor(speedPage));
        // This has to be read while the first transfer is still going. One in flight and one in
        // total mean that coming back started no second run beside the first.
        const QJsonObject during = session.admin().get(QStringLiteral("/dev/speed-test")).json().toObject();
        QCOMPARE(during["inFlight"].toInt(), 1);
        QCOMPARE(during["transfers"].toArray().size(), 1);

        // The wait has its own limit of 60000 ms, since the rest of the run has to finish first.
        QVERIFY_BRIDGE(bridge.waitForValue(speedPage + "/speedTestButton", QStringLiteral("label"),
                                           QStringLiteral("Recheck"), 60000));
        const QJsonArray transfers =
            session.admin().get(QStringLiteral("/dev/speed-test")).json()["transfers"].toArray();
        // One download and one upload: a run started again on return would have added to the list.
        QCOMPARE(transfers.size(), 2);
        for (const QJsonValue& t : transfers)
            QCOMPARE(t["state"].toString(), QStringLiteral("done"));
        const double shownDown = number(bridge, speedPage + "/downloadTile", QStringLiteral("value"));
        const double shownUp = number(bridge, speedPage + "/uploadTile", QStringLiteral("value"));
        // value(0) gives 0 for an empty list, which within5Percent() refuses, so a missing
        // transfer fails the check instead of reading past the end.
        QVERIFY(within5Percent(shownDown, served(session, QStringLiteral("download")).value(0)));
        QVERIFY(within5Percent(shownUp, served(session, QStringLiteral("upload")).value(0)));
    }

    void speedTestWithoutServiceEndsInError()
    {
        // The speed test's address then leads to a port where nothing listens, so the run fails
        // without moving any data.
        AppSession session({QStringLiteral("--no-speed-test")});
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY(openSignedIn(bridge, QStringLiteral("/speed-test")));
        QVERIFY_BRIDGE(
            bridge.waitForValue(speedPage + "/speedTestButton", QStringLiteral("label"), QStringLiteral("Recheck")));
        QVERIFY_BRIDGE(bridge.waitForValue(speedPage, QStringLiteral("status"), errorStatus));
        // A failed run must leave the button usable, or there would be no way to try again from
        // the page.
        QVERIFY_BRIDGE(bridge.waitForValue(speedPage + "/speedTestButton", QStringLiteral("enabled"), true));
        QVERIFY_BRIDGE(bridge.waitForValue(speedPage + "/downloadTile", QStringLiteral("unit"), QStringLiteral("N/A")));
    }

    // Both pages in both themes. The speed test is shown after a run that could not reach
    // its service, with the gauge set to a fixed figure, so the picture does not depend on
    // the speed of the machine.
    void pageMatchesItsBaseline_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {true, false}) {
            const char* theme = dark ? "dark" : "light";
            // The row's name is also the baseline's file name, so this one is compared with
            // network-info-dark.png or network-info-light.png. Renaming a row needs its picture
            // renamed too.
            QTest::addRow("network-info-%s", theme) << "/network-info" << dark;
            QTest::addRow("speed-test-%s", theme) << "/speed-test" << dark;
        }
    }
    void pageMatchesItsBaseline()
    {
        QFETCH(QString, location);
        QFETCH(bool, dark);
        AppSession session({QStringLiteral("--no-speed-test")});
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.waitFor(QStringLiteral("page:splash")));
        // The theme is chosen while the splash is up, before the page is opened, so the page comes
        // in with its final colours.
        QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"),
                                              dark ? QStringLiteral("themeCubit.setDark")
                                                   : QStringLiteral("themeCubit.setLight")));
        QVERIFY(openSignedIn(bridge, location));
        if (location == QStringLiteral("/speed-test")) {
            // The gauge is set only after the run has ended in error; a run still going could move
            // it again.
            QVERIFY_BRIDGE(bridge.waitForValue(speedPage, QStringLiteral("status"), errorStatus));
            QVERIFY_BRIDGE(bridge.set(speedPage + "/speedGauge", QStringLiteral("value"), 64.0));
        } else {
            QVERIFY_BRIDGE(bridge.waitForValue(networkPage, QStringLiteral("loading"), false));
            // Loading being over is not enough for the picture: the card must also have swapped
            // its placeholder for the value.
            QVERIFY_BRIDGE(bridge.waitForValue(networkPage + "/ipCard", QStringLiteral("skeleton"), false));
        }
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), dark));
        // With nothing left to pop, the routed page is the only one on the router's stack when the
        // picture is taken.
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("Router"), QStringLiteral("canPop"), false));
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QString problem = ScreenComparison::compare(bridge.screenshot(), name, AppSession::artifactsFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

// Pictures arrive as QImage values, which can be loaded, compared and saved without a GUI
// application in the test process.
QTEST_GUILESS_MAIN(TestDiagnosticsScreens)
#include "tst_diagnostics_screens.moc"
