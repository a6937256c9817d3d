#pragma once

#include <QString>

#include <stdexcept>

// Why a connection attempt failed: a message to show the user unchanged, and the API's
// error code ("" when there is none). An attempt the user cancelled by disconnecting ends
// with cancelled(), which is no failure to report.
class VpnConnectionException : public std::runtime_error {
public:
    explicit VpnConnectionException(QString message, QString code = {})
        : std::runtime_error(message.toStdString()), _message(std::move(message)), _code(std::move(code))
    {
    }

    static VpnConnectionException cancellation()
    {
        VpnConnectionException cancelled(QStringLiteral("The connection attempt was cancelled."));
        cancelled._cancelled = true;
        return cancelled;
    }

    const QString& message() const { return _message; }
    const QString& code() const { return _code; }
    bool cancelled() const { return _cancelled; }

private:
    QString _message;
    QString _code;
    bool _cancelled = false;
};
