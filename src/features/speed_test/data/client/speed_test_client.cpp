/*
 * Runs one HTTP transfer per call and turns its outcome into a result or a std::runtime_error.
 * download() and upload() build the request, connect the progress callback and hand the reply to
 * _run(), which owns it from then on. _run() adds a size limit and a connect timer, waits for the
 * end, and then sorts the causes of failure from the most specific to the most general.
 */
#include "features/speed_test/data/client/speed_test_client.h"

#include "core/network/reply_size_limit.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <stdexcept>

SpeedTestClient::SpeedTestClient(Timeouts timeouts) : _timeouts(timeouts)
{
    // Redirects are followed, except from https to plain http.
    _network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QCoro::Task<QByteArray> SpeedTestClient::download(QUrl url, qint64 expectedBytes, Progress onProgress)
{
    QNetworkRequest request(url);
    // This limits the time without any data moving, not the length of the whole transfer.
    request.setTransferTimeout(static_cast<int>(_timeouts.receive.count()));
    QNetworkReply* reply = _network.get(request);
    // Only the measured body counts: an error page, or the final report of a transfer
    // that never began, would read as a (near) zero figure of a run that failed.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [onProgress, reply](qint64 received, qint64) {
        // Without an HTTP status the attribute converts to 0, which the range test below rejects.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300)
            onProgress(received);
    });
    // For 20,000,000 expected bytes the limit is 20,065,536.
    co_return co_await _run(reply, false, expectedBytes + answerSlackBytes);
}

QCoro::Task<> SpeedTestClient::upload(QUrl url, QByteArray body, Progress onProgress)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setTransferTimeout(static_cast<int>(_timeouts.send.count()));
    QNetworkReply* reply = _network.post(request, body);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [onProgress](qint64 sent, qint64) { onProgress(sent); });
    // The answer's body is dropped; waiting for it matters, because only the answer shows that the
    // upload was accepted.
    co_await _run(reply, true, answerSlackBytes);
}

QCoro::Task<QByteArray> SpeedTestClient::_run(QNetworkReply* reply, bool uploading, qint64 maxAnswerBytes)
{
    // Declared first and so destroyed last, after the timer and the size limit that refer to the
    // reply. It also deletes the reply when an exception leaves or the waiting coroutine is
    // destroyed.
    std::unique_ptr<QNetworkReply> owner(reply);
    const ReplySizeLimit sizeLimit(reply, maxAnswerBytes);
    // Connecting: abort when nothing has moved within the connect time-out. The transfer
    // time-out of the request covers the rest.
    auto connectTimer = std::make_unique<QTimer>();
    connectTimer->setSingleShot(true);
    // Captured by reference below; it lives in the coroutine frame, which also holds the timer, so
    // it is still there whenever the timer fires.
    bool connectTimedOut = false;
    QObject::connect(connectTimer.get(), &QTimer::timeout, reply, [reply, &connectTimedOut] {
        connectTimedOut = true;
        reply->abort();
    });
    QTimer* timer = connectTimer.get();
    auto connected = [timer] { timer->stop(); };
    // Any of three signs of a working connection stops the timer: answer headers, sent body bytes,
    // or a finished TLS handshake. An upload over plain http gets its headers only at the end, so
    // without the progress signal a long one would be aborted after the connect time-out.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, connected);
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, [timer](qint64 sent, qint64) {
        if (sent > 0)
            timer->stop();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, timer, connected);
    connectTimer->start(_timeouts.connect);

    co_await reply;
    connectTimer->stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked before the cancel errors, because the timer's abort() also ends the reply with
    // OperationCanceledError and would read as a send or receive time-out.
    if (connectTimedOut)
        throw std::runtime_error("speed test: connection timed out");
    if (sizeLimit.exceeded())
        throw std::runtime_error("speed test: the answer passed its limit of " + std::to_string(maxAnswerBytes)
                                 + " bytes");
    // A cancel not explained above is put down to the transfer time-out of the request.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        throw std::runtime_error(uploading ? "speed test: send timed out" : "speed test: receive timed out");
    if (status < 200 || status > 299) {
        // Status 0 means that no HTTP answer came, so the network error is the only description
        // there is.
        if (status == 0)
            throw std::runtime_error("speed test: " + reply->errorString().toStdString());
        throw std::runtime_error("speed test: status " + std::to_string(status));
    }
    // A good status can still be followed by a broken transfer, whose partial body must not count
    // as a result.
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error("speed test: " + reply->errorString().toStdString());
    co_return reply->readAll();
}
