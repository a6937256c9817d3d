#pragma once

#include <QString>

#include <stdexcept>

// Why a connection attempt failed: a message to show the user unchanged, and the API's
// error code ("" when there is none).
class VpnConnectionException : public std::runtime_error {
public:
    explicit VpnConnectionException(QString message, QString code = {})
        : std::runtime_error(message.toStdString()), _message(std::move(message)), _code(std::move(code))
    {
    }

    const QString& message() const { return _message; }
    const QString& code() const { return _code; }

private:
    QString _message;
    QString _code;
};
