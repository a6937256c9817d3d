#pragma once

#include "core/error/field_errors.h"

#include <QString>

// A failure is an immutable value: its kind and fields, compared by value. The kinds
// below are thin named constructors; all data lives in Failure itself, so catching or
// storing a Failure never slices anything away.
class Failure {
public:
    enum class Kind { Generic, Api, Network, Unknown, LocalDatabase };
    using FieldErrors = ::FieldErrors;

    explicit Failure(QString message = {}) : Failure(Kind::Generic, std::move(message)) {}

    Kind kind() const { return _kind; }
    const QString& message() const { return _message; }
    // Api failures only; 0, "" and empty for the other kinds.
    int statusCode() const { return _statusCode; }
    const QString& code() const { return _code; }
    const FieldErrors& errors() const { return _errors; }

    bool isApi() const { return _kind == Kind::Api; }
    bool isNetwork() const { return _kind == Kind::Network; }
    bool isUnknown() const { return _kind == Kind::Unknown; }
    bool isLocalDatabase() const { return _kind == Kind::LocalDatabase; }

    bool operator==(const Failure&) const = default;

    // For logs: kind, status and code, never anything the user typed.
    QString describe() const;

protected:
    Failure(Kind kind, QString message, int statusCode = 0, QString code = {}, FieldErrors errors = {})
        : _kind(kind), _message(std::move(message)), _statusCode(statusCode), _code(std::move(code)),
          _errors(std::move(errors))
    {
    }

private:
    Kind _kind;
    QString _message;
    int _statusCode;
    QString _code;
    FieldErrors _errors;
};

class ApiFailure : public Failure {
public:
    ApiFailure(int statusCode, QString message, QString code = {}, FieldErrors errors = {})
        : Failure(Kind::Api, std::move(message), statusCode, std::move(code), std::move(errors))
    {
    }
};

class NetworkFailure : public Failure {
public:
    explicit NetworkFailure(QString message) : Failure(Kind::Network, std::move(message)) {}
};

class UnknownFailure : public Failure {
public:
    explicit UnknownFailure(QString message) : Failure(Kind::Unknown, std::move(message)) {}
};

class LocalDatabaseFailure : public Failure {
public:
    explicit LocalDatabaseFailure(QString message) : Failure(Kind::LocalDatabase, std::move(message)) {}
};

QDebug operator<<(QDebug debug, const Failure& failure);
