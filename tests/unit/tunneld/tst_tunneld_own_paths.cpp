/*
 * Runs ensureOwnDirectory() on real folders under a temporary directory and reads the resulting
 * modes back from the file system. An empty string from it means the folder may be used, other
 * text is the reason it may not. The tests cover folders it has to make, existing paths it has to
 * judge, and a folder for which the caller asks for a mode of its own.
 */
#include "own_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The folders of the controller's socket and journal: made with fixed modes, and used only
// when no one else can change them.
class TestOwnPaths : public QObject {
    Q_OBJECT
private slots:
    void createsMissingFoldersWithFixedModes();
    void judgesExistingPaths_data();
    void judgesExistingPaths();
    void privateFolderIsMadeAndKeptPrivate();
};

namespace {

// lstat() looks at a link itself, not at what it points to. The mask 07777 keeps the sticky and
// set-id bits too, so 01777 and 0777 stay different.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

void TestOwnPaths::createsMissingFoldersWithFixedModes()
{
    QTemporaryDir dir;
    const QString leaf = dir.filePath(QStringLiteral("run/tessaro"));
    // With the umask cleared, nothing trims the modes asked for, so 0755 can't be a product of the
    // environment. The umask belongs to the whole process and is put back before the first check,
    // since a failing check returns at once.
    const mode_t previous = ::umask(0);
    const QString error = ensureOwnDirectory(leaf);
    ::umask(previous);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(modeOf(leaf), mode_t(0755));
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("run"))), mode_t(0755));
    // A second call finds it as it left it.
    QVERIFY(ensureOwnDirectory(leaf).isEmpty());
}

void TestOwnPaths::judgesExistingPaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("usable");
    QTest::newRow("private folder") << "folder" << 0700 << true;
    QTest::newRow("folder others read") << "folder" << 0755 << true;
    // Write permission for group or others (022) decides: 0755 & 022 is 0, 0775 & 022 is 020. The
    // sticky bit doesn't help, because others could still add entries.
    QTest::newRow("folder anyone writes") << "folder" << 0777 << false;
    QTest::newRow("folder the group writes") << "folder" << 0775 << false;
    QTest::newRow("sticky shared folder") << "folder" << 01777 << false;
    QTest::newRow("link to a private folder") << "link" << 0700 << false;
    QTest::newRow("file") << "file" << 0600 << false;
}

void TestOwnPaths::judgesExistingPaths()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(bool, usable);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString path = dir.filePath(QStringLiteral("path"));
    if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        // For a link the mode goes to its target, which would pass on its own as the first row
        // shows. The link is then the only reason for refusal.
        const QString folder = kind == QLatin1String("link") ? target : path;
        QVERIFY(QDir().mkdir(folder));
        // mkdir() is subject to the umask, so the exact mode is set afterwards.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));
    }
    const QString error = ensureOwnDirectory(path);
    QCOMPARE(error.isEmpty(), usable);
    if (kind == QLatin1String("folder"))
        QCOMPARE(modeOf(path), mode_t(mode)); // judged, never changed
}

void TestOwnPaths::privateFolderIsMadeAndKeptPrivate()
{
    // The state folder: its parents as any other, the folder itself for root alone, also
    // when it was found more open.
    QTemporaryDir dir;
    const QString leaf = dir.filePath(QStringLiteral("lib/tessaro"));
    const mode_t previous = ::umask(0);
    const QString error = ensureOwnDirectory(leaf, 0700);
    ::umask(previous);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(modeOf(leaf), mode_t(0700));
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("lib"))), mode_t(0755));
    // Without a mode argument a folder of 0755 is accepted and left alone. Asked for 0700, the
    // call has to narrow it.
    QCOMPARE(::chmod(QFile::encodeName(leaf).constData(), 0755), 0);
    QVERIFY(ensureOwnDirectory(leaf, 0700).isEmpty());
    QCOMPARE(modeOf(leaf), mode_t(0700));
}

QTEST_GUILESS_MAIN(TestOwnPaths)
#include "tst_tunneld_own_paths.moc"
