#pragma once

#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A picture drawn into its square with rounded corners (a circle at half the side), so
// the rounding looks the same under every renderer.
class RoundedPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // "assets/flags/de.png" (a resource of the program), ":/…", "qrc:/…" or a file path.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY sourceChanged)
public:
    explicit RoundedPicture(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QString source() const { return _source; }
    void setSource(const QString& source);
    double radius() const { return _radius; }
    void setRadius(double radius);
    bool loaded() const { return !_image.isNull(); }

    static QString resolve(const QString& source);
    // Draws `image` over `box`, cropped around its centre to cover it, inside `clip`.
    static void drawCovering(QPainter* painter, const QImage& image, const QRectF& box, const QPainterPath& clip);

signals:
    void sourceChanged();
    void radiusChanged();

private:
    QString _source;
    QImage _image;
    double _radius = 0;
};
