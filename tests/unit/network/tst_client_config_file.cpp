// The system's client configuration: which files are trusted (owner, mode, links, of the
// file and its folder), which values count, and the rule for service addresses it shares
// with the rest of the client.
#include "core/network/client_config_file.h"
#include "core/network/service_address.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Someone other than root; the tests never act as this user.
constexpr uid_t otherUser = 65534;

bool write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
} // namespace

class TestClientConfigFile : public QObject {
    Q_OBJECT
private slots:
    void serviceAddressRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("development");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("https") << "https://api.tessaro.app" << false << true;
        QTest::newRow("https with port and path") << "https://127.0.0.1:8443/json" << false << true;
        QTest::newRow("http in a release build") << "http://127.0.0.1:8787" << false << false;
        QTest::newRow("http in a development build") << "http://127.0.0.1:8787" << true << true;
        QTest::newRow("no host") << "https:///x" << true << false;
        QTest::newRow("relative") << "/api/v1" << true << false;
        QTest::newRow("other scheme") << "ftp://example.net" << true << false;
        QTest::newRow("file") << "file:///etc/passwd" << true << false;
    }
    void serviceAddressRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, development);
        QFETCH(bool, permitted);
        QCOMPARE(isPermittedServiceAddress(QUrl(url, QUrl::StrictMode), development), permitted);
    }

    void valuesMustBeAbsoluteHttps_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("kept"); // empty: refused
        QTest::newRow("https") << QByteArray("api=https://api.example.net") << "https://api.example.net";
        QTest::newRow("spaces around") << QByteArray("  api =  https://api.example.net/v1  ")
                                       << "https://api.example.net/v1";
        QTest::newRow("plain http") << QByteArray("api=http://api.example.net") << "";
        QTest::newRow("plain http on loopback") << QByteArray("api=http://127.0.0.1:8787") << "";
        QTest::newRow("relative") << QByteArray("api=/api") << "";
        QTest::newRow("no host") << QByteArray("api=https://") << "";
        QTest::newRow("empty") << QByteArray("api=") << "";
        QTest::newRow("bad port") << QByteArray("api=https://api.example.net:99999") << "";
        QTest::newRow("user info") << QByteArray("api=https://user:secret@api.example.net") << "";
        QTest::newRow("other scheme") << QByteArray("api=javascript:alert(1)") << "";
    }
    void valuesMustBeAbsoluteHttps()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, kept);
        if (kept.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("Config: test line 1, api is not an absolute https address"));
        const ClientConfigFile config = ClientConfigFile::parse(line, QStringLiteral("test"));
        QCOMPARE(config.address(QStringLiteral("api")), kept.isEmpty() ? std::nullopt : std::optional(kept));
    }

    void everyKeyAndTheRestOfTheText()
    {
        QByteArray text = "# addresses of this system\n[services]\n; another comment\n\n";
        for (const QString& key : ClientConfigFile::keys())
            text += key.toUtf8() + "=https://" + key.toUtf8().replace('_', '-') + ".example.net\r\n";
        text += "api=https://second.example.net\nproxy=https://elsewhere.example.net\nno equals sign\n";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("line 13 ignored, no known key"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("line 14 ignored, no known key"));
        const ClientConfigFile config = ClientConfigFile::parse(text, QStringLiteral("test"));
        for (const QString& key : ClientConfigFile::keys()) {
            const QString expected = key == u"api"
                ? QStringLiteral("https://second.example.net")
                : QStringLiteral("https://%1.example.net").arg(QString(key).replace(u'_', u'-'));
            QCOMPARE(config.address(key), std::optional(expected));
        }
        QCOMPARE(config.address(QStringLiteral("proxy")), std::nullopt);
    }

    // The file counts only where no one but root could have written it.
    void onlyRootsOwnFileIsTrusted_data()
    {
        QTest::addColumn<uint>("fileMode");
        QTest::addColumn<bool>("fileIsRoots");
        QTest::addColumn<uint>("folderMode");
        QTest::addColumn<bool>("folderIsRoots");
        QTest::addColumn<QString>("link");   // "file" or "folder": reached through a symbolic link
        QTest::addColumn<QString>("reason"); // empty: trusted
        QTest::newRow("root's, 0644 in 0755") << 0644u << true << 0755u << true << ""
                                              << "";
        QTest::newRow("root's, 0600 in 0700") << 0600u << true << 0700u << true << ""
                                              << "";
        QTest::newRow("file writable by the group") << 0664u << true << 0755u << true << ""
                                                    << "it is not root's alone";
        QTest::newRow("file writable by others") << 0646u << true << 0755u << true << ""
                                                 << "it is not root's alone";
        QTest::newRow("file of another user") << 0644u << false << 0755u << true << ""
                                              << "it is not root's alone";
        QTest::newRow("folder writable by the group") << 0644u << true << 0775u << true << ""
                                                      << "its folder is not root's alone";
        QTest::newRow("folder writable by others") << 0644u << true << 01777u << true << ""
                                                   << "its folder is not root's alone";
        QTest::newRow("folder of another user") << 0644u << true << 0755u << false << ""
                                                << "its folder is not root's alone";
        QTest::newRow("file is a link") << 0644u << true << 0755u << true << "file"
                                        << "not a plain file";
        QTest::newRow("folder is a link") << 0644u << true << 0755u << true << "folder"
                                          << "its folder is not a folder";
    }
    void onlyRootsOwnFileIsTrusted()
    {
        QFETCH(uint, fileMode);
        QFETCH(bool, fileIsRoots);
        QFETCH(uint, folderMode);
        QFETCH(bool, folderIsRoots);
        QFETCH(QString, link);
        QFETCH(QString, reason);
        const bool root = ::geteuid() == 0;
        // Without root a file can belong neither to root nor to a chosen other user; the
        // user's own file stands for "not root's".
        if (!root && (fileIsRoots || folderIsRoots))
            QSKIP("needs root: the file and its folder must belong to root");

        QTemporaryDir top;
        QVERIFY(top.isValid());
        QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
        const QString folder = top.filePath(QStringLiteral("tessaro"));
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + QStringLiteral("/client.conf");
        QVERIFY(write(file, "api=https://api.example.net\n"));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), fileMode) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), folderMode) == 0);
        if (root) {
            QVERIFY(::chown(QFile::encodeName(file).constData(), fileIsRoots ? 0 : otherUser, 0) == 0);
            QVERIFY(::chown(QFile::encodeName(folder).constData(), folderIsRoots ? 0 : otherUser, 0) == 0);
        }
        QString path = file;
        if (link == u"file") {
            path = folder + QStringLiteral("/linked.conf");
            QVERIFY(QFile::link(file, path));
        } else if (link == u"folder") {
            path = top.filePath(QStringLiteral("linked/client.conf"));
            QVERIFY(QFile::link(folder, top.filePath(QStringLiteral("linked"))));
        }

        QString why;
        QCOMPARE(ClientConfigFile::isTrusted(path, &why), reason.isEmpty());
        QVERIFY2(why.contains(reason), qPrintable(why));
        if (!reason.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("Config: .* ignored, .*" + QRegularExpression::escape(reason)));
        const ClientConfigFile config = ClientConfigFile::load(path);
        QCOMPARE(config.address(QStringLiteral("api")),
                 reason.isEmpty() ? std::optional(QStringLiteral("https://api.example.net")) : std::nullopt);
    }

    void missingFileIsQuietlyNone()
    {
        QTemporaryDir top;
        QTest::failOnWarning(QRegularExpression("."));
        const ClientConfigFile config = ClientConfigFile::load(top.filePath(QStringLiteral("client.conf")));
        QCOMPARE(config.address(QStringLiteral("api")), std::nullopt);
    }

    void oversizedFileIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: only root's file is read");
        QTemporaryDir top;
        QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
        const QString file = top.filePath(QStringLiteral("client.conf"));
        QVERIFY(write(file, "api=https://api.example.net\n" + QByteArray(ClientConfigFile::maxBytes, '#')));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignored, larger than"));
        QCOMPARE(ClientConfigFile::load(file).address(QStringLiteral("api")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestClientConfigFile)
#include "tst_client_config_file.moc"
