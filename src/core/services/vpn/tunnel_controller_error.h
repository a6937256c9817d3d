#pragma once

#include <QString>

#include <stdexcept>

// Why a request to the tunnel controller failed. Never carries request contents: a
// start request holds a whole tunnel configuration.
class TunnelControllerError : public std::runtime_error {
public:
    enum class Reason {
        Unreachable, // no controller listening at the socket
        NoAnswer,    // no answer in time, or the connection closed before one came
        Malformed,   // the controller sent something that is not its protocol
        Refused,     // the controller answered ok:false
    };

    TunnelControllerError(Reason reason, const QString& op, const QString& detail)
        : std::runtime_error(describe(reason, op, detail).toStdString()), _reason(reason), _detail(detail)
    {
    }

    Reason reason() const { return _reason; }
    // For Refused: the controller's reason ("denied", "no tunnel", …).
    const QString& detail() const { return _detail; }
    // The controller does not accept requests from this user.
    bool isDenied() const { return _reason == Reason::Refused && _detail == QLatin1String("denied"); }

private:
    static QString describe(Reason reason, const QString& op, const QString& detail)
    {
        static const char* const texts[] = {"controller unreachable", "no answer from controller",
                                            "malformed answer from controller", "controller refused"};
        QString text = QStringLiteral("%1 (%2)").arg(QLatin1String(texts[static_cast<int>(reason)]), op);
        if (!detail.isEmpty())
            text += QStringLiteral(": ") + detail;
        return text;
    }

    Reason _reason;
    QString _detail;
};
