/*
 * Serves test requests over a local socket by acting on the application's live window. Bytes from
 * a connection collect in its `_pending` entry, and one `_drain` coroutine per connection takes
 * them out line by line, has each parsed and answered, and writes the answer before it looks at
 * the next line. `_answer` picks the handler; most finish at once, while a click or a wait may
 * suspend and let the event loop run. Handlers find their object through `_window` and `_target`
 * anew for each request. Whatever was looked up before a suspension may be gone after it, hence
 * the repeated lookups and the QPointers.
 */
#include "testing/test_bridge.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "testing/bridge_log.h"
#include "testing/change_ticker.h"
#include "testing/item_path.h"
#include "testing/member_access.h"
#include "testing/recording_url_opener.h"
#include "testing/window_input.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The tray controller's menu carries this name, so that its entries can be triggered where
// no tray host shows them.
constexpr auto trayMenuName = "trayMenu";
constexpr auto appRootName = "appRoot";

// The root component placed into `window`, or null.
QQuickItem* appRootOf(const QQuickWindow* window)
{
    // Only direct children of the content item count; a deeper item of the same name does not make
    // this the application's window.
    for (QQuickItem* item : window->contentItem()->childItems()) {
        if (item->objectName() == QLatin1String(appRootName))
            return item;
    }
    return nullptr;
}

QJsonObject failed(const QString& error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// "ok" goes in last, so it replaces a field of that name in `fields`.
QJsonObject succeeded(QJsonObject fields = {})
{
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

QJsonObject describe(const QQuickItem* item)
{
    // Scene coordinates, not the parent's: an item at (10, 20) in an untransformed parent at (100,
    // 50) is reported at (110, 70). For a rotated item this is the bounding rectangle.
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QJsonObject fields{{QStringLiteral("objectName"), item->objectName()},
                       {QStringLiteral("className"), QString::fromUtf8(item->metaObject()->className())},
                       {QStringLiteral("visible"), item->isVisible()},
                       {QStringLiteral("enabled"), item->isEnabled()},
                       {QStringLiteral("x"), scene.x()},
                       {QStringLiteral("y"), scene.y()},
                       {QStringLiteral("width"), scene.width()},
                       {QStringLiteral("height"), scene.height()}};
    // Only items that declare a `text` property get the field, so an empty text differs from none.
    if (const QVariant text = item->property("text"); text.isValid())
        fields.insert(QStringLiteral("text"), text.toString());
    return fields;
}

// Only the user running the client may drive it.
bool peerIsSameUser(const QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A failed query counts as another user, so the connection is refused.
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && credentials.uid == ::geteuid();
}

} // namespace

TestBridge::TestBridge(const RecordingUrlOpener& opener, QObject* parent)
    : QObject(parent), _server(std::make_unique<QLocalServer>()), _opener(opener)
{
    connect(_server.get(), &QLocalServer::newConnection, this, &TestBridge::_accept);
}

// Defined here because the header only forward-declares QLocalServer, and the unique_ptr needs the
// complete type to destroy it.
TestBridge::~TestBridge() = default;

bool TestBridge::listen(const QString& path, QString* error)
{
    // An existing file is left alone, so a socket left over from an earlier run has to be removed
    // by whoever starts the client.
    if (QFile::exists(path)) {
        *error = QStringLiteral("%1 exists already").arg(path);
        return false;
    }
    // Has to precede listen(), which applies the option when it creates the socket.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(path)) {
        *error = _server->errorString();
        return false;
    }
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("cannot restrict %1 to its owner").arg(path);
        // Without the intended permissions the server must not stay reachable, so a failure here
        // undoes the listen.
        _server->close();
        return false;
    }
    qCInfo(lcBridge).noquote() << "Bridge: listening on" << path;
    return true;
}

void TestBridge::_accept()
{
    // Takes connections until none is left, since several may be pending by the time this slot
    // runs.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            qCWarning(lcBridge) << "Bridge: refused a connection of another user";
            // Dropped before readyRead is connected, so nothing this peer sends is parsed.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The entry must exist before data is handled: `_read` ignores a socket that has none.
        _pending.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
        // Requests still queued are dropped with the entry. A `_drain` suspended at that moment
        // finds out through its QPointer or the missing entry.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            _pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestBridge::_read(QLocalSocket* socket)
{
    auto found = _pending.find(socket);
    if (found == _pending.end())
        return;
    found->buffer += socket->readAll();
    // The bounds hold at every read, also while earlier requests wait for their answers:
    // the line still being received (after the last newline) and the whole queue.
    const qsizetype unfinished = found->buffer.size() - (found->buffer.lastIndexOf('\n') + 1);
    // For "ab\ncde" the unfinished part is 6 - (2 + 1) = 3 bytes. Without a newline lastIndexOf()
    // gives -1, and the whole buffer counts.
    QString overflow;
    if (unfinished > BridgeRequest::maxLineBytes)
        overflow = QStringLiteral("request line too long");
    else if (found->buffer.size() > BridgeRequest::maxQueuedBytes)
        overflow = QStringLiteral("too many requests queued");
    if (!overflow.isEmpty()) {
        qCWarning(lcBridge).noquote() << "Bridge: connection closed," << overflow << "(limits"
                                      << BridgeRequest::maxLineBytes << "bytes a line," << BridgeRequest::maxQueuedBytes
                                      << "queued)";
        socket->write(QJsonDocument(failed(overflow)).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
        // Removing the entry makes later data ignored and stops a running `_drain` at its next
        // lookup. `found` is invalid from here on.
        _pending.remove(socket);
        socket->disconnectFromServer();
        return;
    }
    // One `_drain` at a time keeps the answers in order. While it is busy, new lines only join the
    // buffer, where its loop picks them up. The flag is set before the start because the coroutine
    // may run, and clear it again, before startDetached() returns.
    if (!found->busy && found->buffer.contains('\n')) {
        found->busy = true;
        startDetached(_drain(QPointer<QLocalSocket>(socket)), lcBridge(), "Bridge: answering a request failed");
    }
}

QCoro::Task<> TestBridge::_drain(QPointer<QLocalSocket> socket)
{
    while (socket) {
        // Looked up again in each round: while an answer was awaited, other connections may have
        // changed the hash, and an iterator would not survive that.
        auto found = _pending.find(socket.data());
        if (found == _pending.end())
            co_return;
        const qsizetype end = found->buffer.indexOf('\n');
        if (end < 0) {
            // Nothing suspends between the search for a newline and this reset, so no line can
            // slip in unnoticed; the next `_read` starts a new drain.
            found->busy = false;
            co_return;
        }
        const QByteArray line = found->buffer.left(end);
        // Taken out of the buffer before the await, together with its newline: "a\nb" yields the
        // line "a" and leaves "b".
        found->buffer.remove(0, end + 1);

        const ParsedBridgeRequest parsed = parseBridgeRequest(line);
        QJsonObject answer;
        if (parsed.request) {
            answer = co_await guarded(this, _answer(*parsed.request));
        } else {
            qCInfo(lcBridge).noquote() << "Bridge: refused a request," << parsed.error;
            answer = failed(parsed.error);
        }
        // Echoed on refused requests too, as far as the parser could read an id, so that the
        // client can pair the answer.
        if (!parsed.id.isUndefined())
            answer.insert(QStringLiteral("id"), parsed.id);
        // The client may have hung up during the await; its answer is then dropped.
        if (!socket)
            co_return;
        // Compact JSON escapes line breaks inside strings, so the newline added here is the only
        // one and ends the answer.
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
}

// Takes the request by value, as `_click` and `_wait` do: a coroutine's frame keeps a copy, while
// a reference could dangle after a suspension.
QCoro::Task<QJsonObject> TestBridge::_answer(BridgeRequest request)
{
    using Command = BridgeRequest::Command;
    switch (request.command) {
    case Command::Find: co_return _find(request);
    case Command::Get: co_return _get(request);
    case Command::Set: co_return _set(request);
    case Command::Invoke: co_return _invoke(request);
    case Command::Click: co_return co_await _click(request);
    case Command::Keys: co_return _keys(request);
    case Command::Wait: co_return co_await _wait(request);
    case Command::Screenshot: co_return _screenshot();
    case Command::LastUrl:
        co_return succeeded({{QStringLiteral("url"), _opener.lastUrl().toString(QUrl::FullyEncoded)}});
    case Command::Tray: co_return _tray(request);
    case Command::Quit:
        qCInfo(lcBridge) << "Bridge: quit requested";
        // After this answer has been written.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        co_return succeeded();
    }
    // Reached only by a command value that has no case above.
    co_return failed(QStringLiteral("unknown command"));
}

QQuickWindow* TestBridge::_window()
{
    // The QPointer turns null when the window is destroyed, and the search then runs again.
    if (_appWindow)
        return _appWindow;
    // Windows without the root component are passed over, so the result stays null until the root
    // is in place.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && appRootOf(quick)) {
            _appWindow = quick;
            break;
        }
    }
    return _appWindow;
}

QQuickItem* TestBridge::_appRoot()
{
    QQuickWindow* window = _window();
    return window ? appRootOf(window) : nullptr;
}

// A singleton name takes precedence over a path. The window must be up in both cases, since the
// QML engine is reached through the root item.
QObject* TestBridge::_target(const BridgeRequest& request, QString* error)
{
    QQuickItem* root = _appRoot();
    if (!root) {
        *error = QStringLiteral("the window is not up yet");
        return nullptr;
    }
    if (!request.singleton.isEmpty()) {
        QQmlEngine* engine = qmlEngine(root);
        // The singletons a test reaches belong to the application's module or the theme's.
        const QByteArray name = request.singleton.toUtf8();
        int type = qmlTypeId("Tessaro.App", 1, 0, name.constData());
        if (type < 0)
            type = qmlTypeId("Tessaro.Theme", 1, 0, name.constData());
        // The first module wins when both know the name; a negative type id means that neither
        // does.
        QObject* singleton = engine && type >= 0 ? engine->singletonInstance<QObject*>(type) : nullptr;
        if (!singleton)
            *error = QStringLiteral("no singleton '%1'").arg(request.singleton);
        return singleton;
    }
    const QList<QQuickItem*> items = ItemPath::parse(request.path).resolve(_window()->contentItem());
    // Acting on one of several matches would be arbitrary, so two matches are refused just as none
    // is, with the count in the message.
    if (items.size() != 1) {
        *error = QStringLiteral("%1 items match '%2'").arg(items.size()).arg(request.path);
        return nullptr;
    }
    return items.first();
}

// No match is a success with an empty list here, unlike in the commands that go through `_target`.
QJsonObject TestBridge::_find(const BridgeRequest& request)
{
    if (!_appRoot())
        return failed(QStringLiteral("the window is not up yet"));
    QJsonArray items;
    for (const QQuickItem* item : ItemPath::parse(request.path).resolve(_window()->contentItem()))
        items.append(describe(item));
    return succeeded({{QStringLiteral("items"), items}});
}

QJsonObject TestBridge::_get(const BridgeRequest& request)
{
    QString error;
    QObject* target = _target(request, &error);
    const QJsonValue value = target ? MemberAccess::read(target, request.member, &error) : QJsonValue::Undefined;
    // Only Undefined is a failure; a property read as null is returned as a value.
    if (value.isUndefined())
        return failed(error);
    return succeeded({{QStringLiteral("value"), value}});
}

QJsonObject TestBridge::_set(const BridgeRequest& request)
{
    QString error;
    QObject* target = _target(request, &error);
    // `error` comes from whichever of the two steps failed, as the write is skipped without a
    // target.
    if (!target || !MemberAccess::write(target, request.member, request.value, &error))
        return failed(error);
    return succeeded();
}

QJsonObject TestBridge::_invoke(const BridgeRequest& request)
{
    QString error;
    QObject* target = _target(request, &error);
    if (!target || !MemberAccess::invoke(target, request.member, request.arguments, &error))
        return failed(error);
    return succeeded();
}

QCoro::Task<QJsonObject> TestBridge::_click(BridgeRequest request)
{
    if (QQuickWindow* window = _window())
        co_await guarded(this, WindowInput::settle(window));
    QString error;
    // Resolved after the settling above, since items may come and go while this is suspended. The
    // QPointer covers the waits that follow.
    QPointer<QQuickItem> item = qobject_cast<QQuickItem*>(_target(request, &error));
    if (!item)
        co_return failed(error);
    // A page still coming in takes no presses (the stack view holds them back during its
    // transition): the press waits for it, as a person's would.
    for (int frame = 0; frame < 120 && item && WindowInput::isArriving(item); ++frame)
        co_await guarded(this, WindowInput::settle(item->window(), 50));
    if (!item)
        co_return failed(QStringLiteral("the item went away while its page came in"));
    QString refusal;
    const std::optional<QPointF> point = WindowInput::pressPoint(item, &refusal);
    if (!point)
        co_return failed(refusal);
    // No suspension lies between finding the point and pressing it, so the point still fits the
    // item. The answer reports the same point.
    WindowInput::click(item->window(), *point);
    co_return succeeded({{QStringLiteral("x"), point->x()}, {QStringLiteral("y"), point->y()}});
}

QJsonObject TestBridge::_keys(const BridgeRequest& request)
{
    QQuickWindow* window = _window();
    if (!window)
        return failed(QStringLiteral("the window is not up yet"));
    // An empty string from type() means success.
    if (const QString error = WindowInput::type(window, request.text, request.keys); !error.isEmpty())
        return failed(error);
    return succeeded();
}

// Checks one of three conditions: a singleton's member equals the value, some item matches the
// path (no member given), or the member of at least one matching item equals the value.
bool TestBridge::_holds(const BridgeRequest& request, QString* seen)
{
    if (!_appRoot()) {
        *seen = QStringLiteral("the window is not up yet");
        return false;
    }
    if (!request.singleton.isEmpty()) {
        QString error;
        QObject* target = _target(request, &error);
        const QJsonValue value = target ? MemberAccess::read(target, request.member, &error) : QJsonValue::Undefined;
        *seen = value.isUndefined()
            ? error
            : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        // JSON values compare by type as well: the string "1" does not equal the number 1.
        return !value.isUndefined() && value == request.value;
    }
    const QList<QQuickItem*> items = ItemPath::parse(request.path).resolve(_window()->contentItem());
    if (request.member.isEmpty()) {
        *seen = QStringLiteral("no item matches");
        // `seen` is filled in even when the condition holds; `_wait` reads it only for its timeout
        // message.
        return !items.isEmpty();
    }
    QJsonArray values;
    for (QQuickItem* item : items) {
        QString error;
        const QJsonValue value = MemberAccess::read(item, request.member, &error);
        // One match is enough: with members false and true, waiting for true succeeds at the
        // second item.
        if (value == request.value)
            return true;
        // A failed read puts its reason in the list, so the timeout message shows it beside the
        // other values.
        values.append(value.isUndefined() ? QJsonValue(error) : value);
    }
    *seen = items.isEmpty() ? QStringLiteral("no item matches")
                            : QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    return false;
}

QCoro::Task<QJsonObject> TestBridge::_wait(BridgeRequest request)
{
    const QDeadlineTimer deadline(request.timeoutMs);
    // The wait resumes inside the ticker's own signal and may end there: the ticker is
    // released after that signal has returned, never during it. (Awaiting the signal
    // itself would leave queued resumptions behind when it fires twice in a row.)
    auto* ticker = new ChangeTicker(_window());
    // Runs however the coroutine ends, also when its frame is destroyed while suspended, so the
    // ticker does not keep a handle to a dead frame.
    const auto release = qScopeGuard([ticker] { ticker->release(); });
    QString seen;
    // The condition is tested before the deadline, so a timeout of 0 still gets one check and a
    // value that arrives at the last moment counts. Expiry is noticed only at a tick, which the
    // ticker's timer brings about every 50 ms even if no frame is drawn.
    while (!_holds(request, &seen)) {
        if (deadline.hasExpired())
            co_return failed(QStringLiteral("not reached within %1 ms; seen: %2").arg(request.timeoutMs).arg(seen));
        co_await guarded(this, ticker->nextChange());
    }
    co_return succeeded();
}

QJsonObject TestBridge::_screenshot()
{
    QQuickWindow* window = _window();
    if (!window)
        return failed(QStringLiteral("the window is not up yet"));
    const QImage image = window->grabWindow();
    QByteArray png;
    QBuffer buffer(&png);
    // Encoded in memory through `buffer`, which writes into `png`; no file is involved.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return failed(QStringLiteral("the window could not be captured"));
    // Width and height are those of the image in pixels: a window 800 wide at a device pixel ratio
    // of 2 gives 1600, while `_find` reports scene units.
    return succeeded({{QStringLiteral("png"), QString::fromLatin1(png.toBase64())},
                      {QStringLiteral("width"), image.width()},
                      {QStringLiteral("height"), image.height()}});
}

QJsonObject TestBridge::_tray(const BridgeRequest& request)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu || menu->objectName() != QLatin1String(trayMenuName))
            continue;
        for (QAction* action : menu->actions()) {
            // The whole text must be equal, including an '&' that marks a mnemonic.
            if (action->isSeparator() || action->text() != request.text)
                continue;
            // Reported as an error because trigger() on a disabled action does nothing, and the
            // test would take it for done.
            if (!action->isEnabled())
                return failed(QStringLiteral("the tray entry is disabled"));
            // After this answer has been written: the entry may end the program.
            QTimer::singleShot(0, action, &QAction::trigger);
            return succeeded();
        }
        // Only the first menu of that name is searched.
        return failed(QStringLiteral("the tray menu has no entry '%1'").arg(request.text));
    }
    return failed(QStringLiteral("no tray menu"));
}
