/*
 * Decodes a picture once, when its source changes, and paints it cropped to fill the item inside a
 * rounded clip. The setters ignore an unchanged value, then store, signal and ask for a repaint.
 * paint builds the clip from the item's current size and passes everything to the static
 * drawCovering, which uses no state of the item.
 */
#include "widgets/brand/rounded_picture.h"

#include <QPainter>
#include <QPainterPath>

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QString RoundedPicture::resolve(const QString& source)
{
    // Dropping three characters turns "qrc:/a.png" into ":/a.png", the form QImage opens.
    if (source.startsWith(QLatin1String("qrc:/")))
        return source.mid(3);
    if (source.startsWith(QLatin1String("assets/")))
        return QStringLiteral(":/") + source;
    return source;
}

void RoundedPicture::setSource(const QString& source)
{
    if (_source == source)
        return;
    _source = source;
    // Only our own resources and plain files are read; a path never reaches anything else.
    _image = source.isEmpty() ? QImage() : QImage(resolve(source));
    Q_EMIT sourceChanged();
    update();
}

void RoundedPicture::setRadius(double radius)
{
    if (_radius == radius)
        return;
    _radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundedPicture::paint(QPainter* p)
{
    // An empty or unreadable source leaves a null image, whose zero size drawCovering would divide
    // by.
    if (_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    QPainterPath clip;
    clip.addRoundedRect(box, _radius, _radius);
    drawCovering(p, _image, box, clip);
}

void RoundedPicture::drawCovering(QPainter* p, const QImage& image, const QRectF& box, const QPainterPath& clip)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setClipPath(clip);
    // Cover the box: crop the picture's longer side around its centre.
    const QSizeF src = image.size();
    // A 200x100 picture in a 50x50 box gives max(0.25, 0.5) = 0.5, so 100x100 of it is shown,
    // starting at x = 50.
    const double scale = qMax(box.width() / src.width(), box.height() / src.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    p->drawImage(box, image, from);
    p->restore();
}
