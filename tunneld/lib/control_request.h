#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Longest request line the control socket accepts, newline excluded.
constexpr qsizetype maxControlLineBytes = 64 * 1024;

// One request line of the control socket, parsed and checked for shape.
struct ControlRequest {
    enum class Op { Initialize, Start, Stop, Stage, Subscribe, Stats, SetLockdown };

    QJsonValue id; // echoed in the answer; Undefined when the request had none
    Op op = Op::Stage;
    QString name;                     // initialize
    QString description;              // initialize
    QString serverAddress;            // start
    QString wgQuickConfig;            // start
    QString providerBundleIdentifier; // start
    bool allowLan = false;            // start, setLockdown: the local networks stay reachable
    bool enabled = false;             // setLockdown
};

struct ControlParseResult {
    bool ok = false;
    ControlRequest request; // valid when ok
    QString error;          // when not ok
    QJsonValue id;          // the request's id when it could be read, for the error answer
};

// Parses one line (without its newline). Pure: never throws, never touches state.
ControlParseResult parseControlRequest(const QByteArray& line);

// Answers and events, each one compact JSON line ending in '\n'.
QByteArray controlAnswer(const QJsonValue& id, QJsonObject fields);
QByteArray controlError(const QJsonValue& id, const QString& error);
// `blocking`: whether traffic outside the tunnel is blocked now; `lockdown`: whether it stays
// blocked while no tunnel is up.
QByteArray controlStageEvent(const QString& stage, bool blocking, bool lockdown, const QString& error = {});
