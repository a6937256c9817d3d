#include "instance_lock.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// One controller per socket and journal, and no other user can keep it from starting.
class TestInstanceLock : public QObject {
    Q_OBJECT
private slots:
    void refusesASecondControllerOfTheSameFiles_data();
    void refusesASecondControllerOfTheSameFiles();
    void anotherUserCannotHoldTheLock();
};

namespace {

struct RunFolder {
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

// Runs `work` in a child process as `nobody`; its exit status (0 for success), or -1.
template <typename Work>
int asNobody(Work work)
{
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(10);
        ::_exit(work());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

void TestInstanceLock::refusesASecondControllerOfTheSameFiles_data()
{
    QTest::addColumn<QString>("secondSocket");
    QTest::addColumn<QString>("secondJournal");
    QTest::addColumn<bool>("refused");

    QTest::newRow("same socket and journal") << "tunneld.sock"
                                             << "tunnel.json" << true;
    QTest::newRow("same socket, other journal") << "tunneld.sock"
                                                << "other.json" << true;
    QTest::newRow("other socket, same journal") << "other.sock"
                                                << "tunnel.json" << true;
    QTest::newRow("a world of its own") << "other.sock"
                                        << "other.json" << false;
}

void TestInstanceLock::refusesASecondControllerOfTheSameFiles()
{
    QFETCH(QString, secondSocket);
    QFETCH(QString, secondJournal);
    QFETCH(bool, refused);
    RunFolder folder;
    auto first = std::make_unique<InstanceLock>();
    QCOMPARE(first->acquire({folder.path("tunneld.sock"), folder.path("tunnel.json")}), QString());

    InstanceLock second;
    const QString error = second.acquire({folder.dir.filePath(secondSocket), folder.dir.filePath(secondJournal)});
    QCOMPARE(!error.isEmpty(), refused);
    if (!refused)
        return;
    QVERIFY2(error.startsWith(QStringLiteral("another controller uses")), qPrintable(error));
    // The first one's end, however it came, frees the files for the next.
    first.reset();
    InstanceLock third;
    QCOMPARE(third.acquire({folder.dir.filePath(secondSocket), folder.dir.filePath(secondJournal)}), QString());
}

void TestInstanceLock::anotherUserCannotHoldTheLock()
{
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    RunFolder folder;
    // A controller's own folder: only root may change it; others may pass to reach the socket.
    QVERIFY(::chmod(QFile::encodeName(folder.dir.path()).constData(), 0755) == 0);
    const QString socket = folder.path("tunneld.sock");
    const QString journal = folder.path("tunnel.json");

    // Squatting the abstract name an instance lock might use, for the whole of this test.
    int squatterReady[2];
    QVERIFY(::pipe(squatterReady) == 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0
            || ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        constexpr char name[] = "tessaro-tunneld";
        std::memcpy(address.sun_path + 1, name, sizeof(name) - 1);
        const char bound =
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + sizeof(name)))
                == 0
            ? 'y'
            : 'n';
        ::write(squatterReady[1], &bound, 1);
        ::pause(); // holds the name until the test ends
        ::_exit(0);
    }
    const auto endSquatter = qScopeGuard([squatter] {
        ::kill(squatter, SIGKILL);
        ::waitpid(squatter, nullptr, 0);
    });
    char bound = 0;
    QCOMPARE(::read(squatterReady[0], &bound, 1), ssize_t(1));
    QCOMPARE(bound, 'y');

    // Another user cannot make the lock files first in a folder only root may change.
    const auto openAsNobody = [&](const QString& path, int flags) {
        return asNobody([&] {
            return ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), flags, 0644) >= 0 ? 0 : 1;
        });
    };
    QCOMPARE(openAsNobody(socket, O_RDONLY | O_CREAT), 1);
    // An earlier run's lock file that others could read (read-only would do to hold a lock).
    QFile leftover(journal + QStringLiteral(".lock"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    QVERIFY(::chmod(QFile::encodeName(leftover.fileName()).constData(), 0644) == 0);

    InstanceLock lock;
    QCOMPARE(lock.acquire({socket, journal}), QString());
    for (const QString& path : {socket, journal})
        QCOMPARE(openAsNobody(path, O_RDONLY), 1);
    InstanceLock again;
    QVERIFY(!again.acquire({socket, journal}).isEmpty());
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_tunneld_instance_lock.moc"
