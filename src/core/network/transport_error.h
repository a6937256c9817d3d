#pragma once

#include "core/network/api_answer.h"

#include <QString>

#include <optional>

// Everything that can end a request other than a success answer, as the interceptors and
// the error mapping see it.
struct TransportError {
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse, // an answer whose status is not a success
        cancel,
        answerTooLarge, // the answer passed the client's size limit
        connectionError,
        unknown,
    };

    Kind kind = Kind::unknown;
    QString message;                 // the transport's own description (no secrets)
    std::optional<ApiAnswer> answer; // present for badResponse

    static QString kindName(Kind kind);
};
