#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include <chrono>
#include <functional>

// The plain HTTP client of a speed-test run: no base address, no interceptors, no
// session token; only 2xx answers count as success. Throws std::runtime_error on a
// time-out, a connection failure, any other status, or an answer larger than asked for.
struct SpeedTestTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds receive{60000};
    std::chrono::milliseconds send{60000};
};

class SpeedTestClient {
public:
    using Timeouts = SpeedTestTimeouts;
    using Progress = std::function<void(qint64 bytes)>;

    explicit SpeedTestClient(Timeouts timeouts = Timeouts());

    // Room for what a server may add to the bytes asked for, and all an upload's answer
    // may hold.
    static constexpr qint64 answerSlackBytes = 64 * 1024;

    // GETs `url`, which asks for `expectedBytes`, reporting the bytes received so far; the
    // whole body in one buffer.
    QCoro::Task<QByteArray> download(QUrl url, qint64 expectedBytes, Progress onProgress);
    // POSTs `body` as one application/octet-stream chunk, reporting the bytes sent so far.
    QCoro::Task<> upload(QUrl url, QByteArray body, Progress onProgress);

private:
    QCoro::Task<QByteArray> _run(QNetworkReply* reply, bool uploading, qint64 maxAnswerBytes);

    Timeouts _timeouts;
    QNetworkAccessManager _network;
};
