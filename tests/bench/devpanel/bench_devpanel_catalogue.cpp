// Load on the catalogue: wrk with 2 threads and 64 connections for 10 s against
// GET /api/v1/servers with a matching If-None-Match (every answer a 304), signed in as
// the demo account. Prints requests per second, p99 latency and error counts.
#include "support/devpanel/http_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString wrk = QStandardPaths::findExecutable("wrk");
    // A machine without the tool skips the benchmark with exit code 0 instead of failing.
    if (wrk.isEmpty()) {
        std::puts("devpanel catalogue: wrk is not installed (scripts/install-deps.sh), skipped");
        return 0;
    }
    // Declared before the process, so the folder holding the database is removed only after the
    // process object is gone.
    QTemporaryDir dir;
    QProcess panel;
    panel.setStandardErrorFile(QProcess::nullDevice());
    // Port 0 lets the system choose a free port, so the real address has to be read from the
    // panel's output.
    panel.start(QStringLiteral(DEVPANEL_BINARY),
                {"--db", dir.filePath("bench.sqlite"), "--listen", "127.0.0.1:0", "--no-ip-lookup", "--no-speed-test",
                 "--no-oauth", "--hash-cost", "min"});
    static const QRegularExpression listening(R"(api listening on (\S+))");
    QString base;
    QByteArray output;
    QDeadlineTimer deadline(20000);
    // Output can arrive in pieces, so it is gathered and searched again as a whole after each
    // read. The loop also ends after 20 seconds, or when no more output can come.
    while (base.isEmpty() && !deadline.hasExpired() && panel.waitForReadyRead(int(deadline.remainingTime()))) {
        output += panel.readAllStandardOutput();
        base = listening.match(QString::fromUtf8(output)).captured(1);
    }
    if (base.isEmpty()) {
        std::puts("devpanel catalogue: the panel did not start");
        return 1;
    }

    HttpClient http{QUrl(base)};
    // A failed login shows up as an empty token, which is caught below together with a missing
    // ETag.
    const QString token =
        http.post("/api/v1/auth/login", {{"email", "demo@tessaro.test"}, {"password", "tessaro-demo"}})
            .dataObject()["token"]
            .toString();
    http.setToken(token);
    const QByteArray etag = http.get("/api/v1/servers?protocol=wireguard").header("ETag");
    // One conditional request must give a 304 before the load starts; otherwise wrk would be
    // measuring full answers.
    if (token.isEmpty() || etag.isEmpty()
        || http.get("/api/v1/servers?protocol=wireguard", {{"If-None-Match", etag}}).status != 304) {
        std::puts("devpanel catalogue: could not set up a conditional request");
        return 1;
    }

    QProcess load;
    load.setProcessChannelMode(QProcess::MergedChannels);
    load.start(wrk,
               {"-t2", "-c64", "-d10s", "--latency", "-H", "Authorization: Bearer " + token, "-H",
                "If-None-Match: " + QString::fromLatin1(etag), base + "/api/v1/servers?protocol=wireguard"});
    // The load itself takes 10 seconds, so the 60 second limit matters only if wrk hangs.
    load.waitForFinished(60000);
    const QString report = QString::fromUtf8(load.readAll());
    // Gives an empty string when the pattern is not found. wrk prints its error lines only when
    // there were errors, so their absence is shown as "0" or "none", while a missing rate or
    // latency becomes "?".
    const auto find = [&](const char* pattern) {
        return QRegularExpression(QLatin1String(pattern)).match(report).captured(1);
    };
    const QString rps = find(R"(Requests/sec:\s+([\d.]+))");
    const QString p99 = find(R"(\n\s+99%\s+(\S+))");
    const QString non2xx = find(R"(Non-2xx or 3xx responses:\s+(\d+))");
    const QString socketErrors = find(R"(Socket errors:([^\n]+))");
    std::printf(
        "devpanel catalogue (wrk -t2 -c64 -d10s, 304 answers): %s req/s, p99 %s, non-2xx/3xx %s, socket errors %s\n",
        qPrintable(rps.isEmpty() ? "?" : rps), qPrintable(p99.isEmpty() ? "?" : p99),
        qPrintable(non2xx.isEmpty() ? "0" : non2xx),
        qPrintable(socketErrors.isEmpty() ? "none" : socketErrors.trimmed()));
    // Without a rate the summary says little, so the raw report is printed as well.
    if (rps.isEmpty())
        std::puts(qPrintable(report));
    // Asks the panel to exit and gives it up to 5 seconds before its folder is removed.
    panel.terminate();
    panel.waitForFinished(5000);
    return 0;
}
