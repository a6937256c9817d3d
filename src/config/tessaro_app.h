#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

class AppServices;
class BootstrapService;
class SessionStore;
class AppState;
class QQuickWindow;

// The root component: the application's state holders, the theme that follows ThemeCubit,
// the router with its guard, and the QML root (screen scaling, toast host, routed screen in
// the window frame) placed into the window.
class TessaroApp : public QObject {
    Q_OBJECT
public:
    explicit TessaroApp(AppServices& services, QObject* parent = nullptr);
    ~TessaroApp() override;

    // Builds the root component into `window` (shown by the window service).
    void show(QQuickWindow* window);

    QQmlEngine& engine() { return _engine; }
    AppState& state() { return *_state; }
    QQuickItem* rootItem() const { return _root; }

private:
    void bindRouter(SessionStore& session, BootstrapService& bootstrap);

    QQmlEngine _engine;
    std::unique_ptr<AppState> _state;
    QPointer<QQuickItem> _root;
};
