#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// What the window's own chrome asks of the desktop: minimise, move with the pointer,
// and the version label.
class DesktopBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
public:
    static DesktopBridge& instance();
    static DesktopBridge* create(QQmlEngine*, QJSEngine*);

    // "0.0.0" when no version is available.
    QString appVersion() const;
    void setVersionSource(std::function<QString()> source);

    Q_INVOKABLE void minimize();
    Q_INVOKABLE void startDragging();

signals:
    void appVersionChanged();

private:
    DesktopBridge() = default;
    std::function<QString()> _version;
};
