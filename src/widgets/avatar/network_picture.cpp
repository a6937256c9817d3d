/*
 * Downloads the picture at the address last set and paints it inside an ellipse that fills the
 * item. A new address clears the old picture at once, then starts a coroutine that downloads,
 * decodes and hands over the image. The generation number ties a download to the address it was
 * started for, so a late answer can't replace a newer picture.
 */
#include "widgets/avatar/network_picture.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/utils/logging.h"
#include "widgets/avatar/avatar_source.h"
#include "widgets/brand/rounded_picture.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

#include <memory>

NetworkPicture::NetworkPicture(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void NetworkPicture::setUrl(const QUrl& url)
{
    if (url == _url)
        return;
    _url = url;
    ++_generation; // an answer for an earlier address is dropped
    setImage({});
    emit urlChanged();
    const QUrl safe = AvatarSource::safeImageUrl(url.toString());
    if (safe.isEmpty())
        return;
    startDetached(fetch(safe, _generation), lcUi(), "Avatar: picture download failed");
}

// The address is taken by value because the coroutine outlives the local variable it was called
// with.
QCoro::Task<> NetworkPicture::fetch(QUrl url, quint64 generation)
{
    QQmlEngine* engine = qmlEngine(this);
    QNetworkAccessManager* network = engine ? engine->networkAccessManager() : nullptr;
    if (!network) {
        qCWarning(lcUi) << "Avatar: no network access outside a QML engine";
        co_return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    // Aborting makes the reply finish with an error, so an oversized picture ends in the error
    // branch below and is never decoded.
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [r = reply.get()](qint64 received, qint64) {
        if (received > maxBytes)
            r->abort();
    });
    co_await guarded(this, reply.get());
    // Checked before the error, so that a failed download for an earlier address isn't logged
    // either.
    if (generation != _generation)
        co_return;
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUi) << "Avatar: picture download failed:" << reply->error();
        co_return;
    }
    const QImage image = QImage::fromData(reply->readAll());
    if (image.isNull()) {
        qCWarning(lcUi) << "Avatar: the picture could not be decoded";
        co_return;
    }
    setImage(image);
}

void NetworkPicture::setImage(const QImage& image)
{
    const bool wasReady = ready();
    _image = image;
    // Signalled only when readiness flips, and after the image is stored, so handlers read the new
    // state.
    if (wasReady != ready())
        emit readyChanged();
    update();
}

void NetworkPicture::paint(QPainter* p)
{
    if (_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    QPainterPath circle;
    circle.addEllipse(box);
    RoundedPicture::drawCovering(p, _image, box, circle);
}
