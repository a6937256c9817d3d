#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// One request line of the test bridge, read defensively: anything that is not a complete,
// well-typed request becomes an error text for the answer, never an exception.
struct BridgeRequest {
    enum class Command { Find, Get, Set, Invoke, Click, Keys, Wait, Screenshot, LastUrl, Tray, Quit };

    // Bounds of what one request may carry.
    static constexpr qsizetype maxLineBytes = 64 * 1024;
    // What one connection may have sent ahead of the request being answered.
    static constexpr qsizetype maxQueuedBytes = 16 * maxLineBytes;
    static constexpr qsizetype maxTextLength = 4096;
    static constexpr qsizetype maxKeys = 256;
    static constexpr qsizetype maxArguments = 8;
    static constexpr int defaultTimeoutMs = 10000;
    static constexpr int maxTimeoutMs = 300000;

    QJsonValue id;
    Command command = Command::Find;
    QString path;         // item path below the window (see ItemPath)
    QString singleton;    // or a QML singleton of the module, by type name
    QString member;       // dotted chain of properties; for invoke, ending in the method's name
    QJsonValue value;     // set: the new value; wait: the value to reach
    QJsonArray arguments; // invoke: plain values (texts, numbers, booleans)
    bool hasValue = false;
    QString text;     // keys: text typed; tray: the menu entry's label
    QStringList keys; // keys: named keys pressed after the text ("Return", "Ctrl+A")
    int timeoutMs = defaultTimeoutMs;

    bool hasTarget() const { return !path.isEmpty() || !singleton.isEmpty(); }
};

// The request, or the reason it was refused (with the request's id when one could be read).
struct ParsedBridgeRequest {
    std::optional<BridgeRequest> request;
    QString error;
    QJsonValue id;
};

ParsedBridgeRequest parseBridgeRequest(QByteArrayView line);
