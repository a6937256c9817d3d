/*
 * Checks which addresses ExternalLinks hands to the browser and which it refuses. A recording
 * opener takes the browser's place, so a test can see both the result of open() and what, if
 * anything, was passed on. The policy table runs one address per row against a fresh opener and
 * the development flag; two further tests cover a browser that says no and what a refusal writes
 * to the log. Refusals log a warning, so the tests announce that message or capture it before they
 * call open().
 */
#include "core/utils/external_links.h"
#include "core/utils/url_opener.h"

#include <QTest>

namespace {
// Stands in for the browser: records what it was handed.
class RecordingOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override
    {
        // Recorded before answering, so a call that the opener turns down still counts as handed
        // over.
        opened.append(url);
        return accept;
    }
    QList<QUrl> opened;
    bool accept = true;
};
} // namespace

class TestExternalLinks : public QObject {
    Q_OBJECT
private slots:
    void policy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("development");
        QTest::addColumn<bool>("opened");

        QTest::newRow("https page") << "https://tessaro.app/privacy" << false << true;
        QTest::newRow("https upper-case scheme") << "HTTPS://tessaro.app/terms" << false << true;
        QTest::newRow("https with spaces around") << "  https://tessaro.app/  " << false << true;
        QTest::newRow("https with port and query") << "https://tessaro.app:8443/update?v=2" << false << true;
        QTest::newRow("http page, release") << "http://tessaro.app/privacy" << false << false;
        QTest::newRow("http page, development") << "http://tessaro.app/privacy" << true << false;
        QTest::newRow("http loopback, release") << "http://127.0.0.1:8787/privacy" << false << false;
        QTest::newRow("http loopback, development") << "http://127.0.0.1:8787/privacy" << true << true;
        QTest::newRow("http localhost, development") << "http://localhost:8787/" << true << true;
        QTest::newRow("http ipv6 loopback, development") << "http://[::1]:8787/" << true << true;
        QTest::newRow("http 127.x lookalike host") << "http://127.0.0.1.example.com/" << true << false;
        QTest::newRow("mailto") << "mailto:support@tessaro.app" << true << false;
        QTest::newRow("file") << "file:///etc/passwd" << true << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << false;
        QTest::newRow("custom handler") << "tessaro://open" << true << false;
        QTest::newRow("no scheme") << "tessaro.app/privacy" << true << false;
        QTest::newRow("empty") << "" << true << false;
        QTest::newRow("https without host") << "https:///path" << true << false;
        // The real host here is evil.example; the part before the @ is only user info.
        QTest::newRow("https with user info") << "https://tessaro.app@evil.example/" << false << false;
    }
    void policy()
    {
        QFETCH(QString, url);
        QFETCH(bool, development);
        QFETCH(bool, opened);

        RecordingOpener opener;
        ExternalLinks links(opener, development);
        if (!opened)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Links: refused"));
        QCOMPARE(links.open(url), opened);
        QCOMPARE(opener.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(opener.opened.first(), QUrl(url.trimmed()));
    }

    void a_refusing_browser_is_reported()
    {
        RecordingOpener opener;
        opener.accept = false;
        ExternalLinks links(opener, false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Links: no browser"));
        QCOMPARE(links.open("https://tessaro.app/"), false);
        QCOMPARE(opener.opened.size(), 1);
    }

    void the_query_is_not_logged()
    {
        RecordingOpener opener;
        ExternalLinks links(opener, false);
        // A message handler is a plain function pointer, so the lambda can capture nothing and
        // reaches the list through the static logged().
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { logged().append(message); });
        links.open("http://tessaro.app/reset?token=s3cret");
        // Put back before the checks, so that later messages reach the test framework again.
        qInstallMessageHandler(previous);
        // One line must exist, or the next check would prove nothing: plain http outside
        // development is refused with a warning.
        QCOMPARE(logged().size(), 1);
        QVERIFY(!logged().first().contains("s3cret"));
    }

private:
    static QStringList& logged()
    {
        static QStringList lines;
        return lines;
    }
};

QTEST_GUILESS_MAIN(TestExternalLinks)
#include "tst_external_links.moc"
