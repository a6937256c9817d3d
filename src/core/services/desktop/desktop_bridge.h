#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class DesktopWindowService;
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
    // Without a window service (no desktop) the window operations are refused with a log line.
    explicit DesktopBridge(DesktopWindowService* windowService, QObject* parent = nullptr);

    // The application's own, held by AppServices.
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
    DesktopWindowService* _windowService;
    std::function<QString()> _version;
};
