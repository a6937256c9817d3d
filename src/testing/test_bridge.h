#pragma once

#include "testing/bridge_request.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QObject;
class QQuickItem;
class QQuickWindow;
class RecordingUrlOpener;

// Lets a whole-app test drive the running client: a Unix socket (mode 0600, the same user
// only) speaking one JSON request a line and one JSON answer a line. Requests of one
// connection are answered in order. Development builds only.
class TestBridge : public QObject {
    Q_OBJECT
public:
    // `opener` is the application's URL opener, which lives for the whole run.
    explicit TestBridge(const RecordingUrlOpener& opener, QObject* parent = nullptr);
    ~TestBridge() override;

    // Listens on `path`, which must not exist yet. False with the reason otherwise.
    bool listen(const QString& path, QString* error);

private:
    // What a connection sent that is not answered yet.
    struct Pending {
        QByteArray buffer;
        bool busy = false;
    };

    void _accept();
    void _read(QLocalSocket* socket);
    QCoro::Task<> _drain(QPointer<QLocalSocket> socket);
    QCoro::Task<QJsonObject> _answer(BridgeRequest request);

    QJsonObject _find(const BridgeRequest& request);
    QJsonObject _get(const BridgeRequest& request);
    QJsonObject _set(const BridgeRequest& request);
    QJsonObject _invoke(const BridgeRequest& request);
    QCoro::Task<QJsonObject> _click(BridgeRequest request);
    QCoro::Task<QJsonObject> _wait(BridgeRequest request);
    QJsonObject _keys(const BridgeRequest& request);
    QJsonObject _screenshot();
    QJsonObject _tray(const BridgeRequest& request);

    // The application's window once its root component is in place, else null.
    QQuickWindow* _window();
    QQuickItem* _appRoot();
    // The one object a request names (an item by path, or a singleton), or null with `error`.
    QObject* _target(const BridgeRequest& request, QString* error);
    // Whether a wait's condition holds now; `seen` tells what was found instead.
    bool _holds(const BridgeRequest& request, QString* seen);

    // Outlives the server: its connections report their end while it is destroyed.
    QHash<const QLocalSocket*, Pending> _pending;
    std::unique_ptr<QLocalServer> _server;
    const RecordingUrlOpener& _opener;
    QPointer<QQuickWindow> _appWindow;
};
