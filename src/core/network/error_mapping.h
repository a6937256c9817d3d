#pragma once

#include "core/error/failure.h"
#include "core/network/transport_error.h"

#include <optional>

// How transport errors become the failures callers handle.
namespace ErrorMapping {

inline constexpr const char* timeoutMessage = "Request timeout, please try again.";
inline constexpr const char* connectionMessage = "Something went wrong. Please check your internet connection.";
inline constexpr const char* cancelledMessage = "Request was cancelled.";
inline constexpr const char* requestFailedMessage = "Request failed";
inline constexpr const char* answerTooLargeMessage = "The server's answer was too large.";

// The ApiFailure of an error answer, read from its status and body (500 without an answer
// or status).
ApiFailure apiFailure(const std::optional<ApiAnswer>& answer);

// NetworkFailure for time-outs, ApiFailure for error answers, UnknownFailure otherwise
// (an answer over the size limit included).
Failure failureFor(const TransportError& error);

} // namespace ErrorMapping
