#pragma once

#include <QString>

#include <exception>

// The log text of a caught error: a Failure's kind, status, code and message, another
// exception's what(), or "unknown error". Never request data.
QString errorText(const std::exception_ptr& error);
