#pragma once

#include <QCoroTask>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A picture from the network drawn as a circle covering its square (the rounding is
// painted, so it looks the same under every renderer). Only https addresses are fetched,
// through the engine's network access; `ready` turns true once a picture decoded.
class NetworkPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit NetworkPicture(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QUrl url() const { return _url; }
    void setUrl(const QUrl& url);
    bool ready() const { return !_image.isNull(); }

    // Pictures larger than this are not decoded (a hostile server could send anything).
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;

signals:
    void urlChanged();
    void readyChanged();

private:
    QCoro::Task<> fetch(QUrl url, quint64 generation);
    void setImage(const QImage& image);

    QUrl _url;
    QImage _image;
    quint64 _generation = 0;
};
