// The autostart entry in a temporary XDG configuration home, and when the window may
// start hidden.
#include "core/services/desktop/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestAutostartEntry : public QObject {
    Q_OBJECT

private slots:
    void writesAndRemovesTheEntry_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<QByteArray>("exec");
        // The line end is part of the expected text; without it "Exec=tessaro" would also match
        // the line that carries the --start-minimised argument.
        QTest::newRow("shown") << false << QByteArray("Exec=tessaro\n");
        QTest::newRow("minimised") << true << QByteArray("Exec=tessaro --start-minimised\n");
    }
    void writesAndRemovesTheEntry()
    {
        QFETCH(bool, minimised);
        QFETCH(QByteArray, exec);
        QTemporaryDir home;
        // Set before the entry is made, since an entry built without a path takes its folder from
        // this variable. The test thus stays out of the user's real configuration.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        AutostartEntry entry;
        QCOMPARE(entry.filePath(), home.path() + "/autostart/tessaro.desktop");
        QVERIFY(!entry.isEnabled());
        QVERIFY(entry.enable(minimised));
        QVERIFY(entry.isEnabled());
        QCOMPARE(entry.startsMinimised(), minimised);
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\nType=Application\n"));
        QVERIFY(text.contains(exec));
        file.close();
        // Changing the choice rewrites the same file.
        QVERIFY(entry.enable(!minimised));
        QCOMPARE(entry.startsMinimised(), !minimised);
        QVERIFY(entry.disable());
        QVERIFY(!entry.isEnabled());
        // Disabling when there is no entry left still counts as success.
        QVERIFY(entry.disable());
        qunsetenv("XDG_CONFIG_HOME");
    }

    void relativeConfigHomeIsIgnored()
    {
        // The XDG base directory rules call for absolute paths, so a relative value is treated as
        // if the variable were not set.
        qputenv("XDG_CONFIG_HOME", "relative/config");
        QCOMPARE(AutostartEntry::defaultConfigHome(), QDir::homePath() + "/.config");
        qunsetenv("XDG_CONFIG_HOME");
    }

    void unwritableFolderIsReported()
    {
        QTemporaryDir home;
        // A plain file takes the name the folder needs, so creating the folder fails whatever
        // rights the test runs with.
        QFile blocker(home.filePath("autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The configuration home is passed in directly, so the environment plays no part here.
        AutostartEntry entry(home.path());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create the autostart folder"));
        QVERIFY(!entry.enable(true));
    }

    void startsHiddenOnlyWithATray_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("asked, tray") << QStringList{"tessaro", "--start-minimised"} << true << true;
        // Without a tray icon a hidden window could not be brought back, so the argument alone is
        // not enough.
        QTest::newRow("asked, no tray") << QStringList{"tessaro", "--start-minimised"} << false << false;
        // A tray alone does not hide the window either; the argument has to be present.
        QTest::newRow("not asked") << QStringList{"tessaro"} << true << false;
    }
    void startsHiddenOnlyWithATray()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, tray);
        QFETCH(bool, hidden);
        QCOMPARE(AutostartEntry::startsHidden(arguments, tray), hidden);
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostart_entry.moc"
