#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// One line received from the tunnel controller, read defensively: an answer to a
// request, a stage event, or something unusable. Nothing here throws.
struct ControllerLine {
    enum class Kind { Reply, StageEvent, Invalid };

    Kind kind = Kind::Invalid;
    std::optional<qint64> id; // Reply: the request's id when the answer carries one
    bool ok = false;          // Reply
    QString error;            // Reply with ok false: the controller's reason ("denied", …)
    QString stage;            // StageEvent: the stage name
    bool blocking = false;    // StageEvent: as unwantedBlocking() reads it
    QJsonObject body;         // Reply: the whole answer object

    // Lines longer than this are refused; the controller never sends one.
    static constexpr qsizetype maxLength = 64 * 1024;

    // Whether a stage answer or event says traffic outside the tunnel is blocked against
    // the user's wish: `blocking`, unless it is the lockdown the user turned on (absent
    // fields read as false).
    static bool unwantedBlocking(const QJsonObject& object);
    // `line` without or with its trailing newline.
    static ControllerLine parse(const QByteArray& line);
    // One request as a line: `fields` plus "id" and "op", newline-terminated.
    static QByteArray request(qint64 id, const QString& op, const QJsonObject& fields = {});
};
