#pragma once

#include <QString>

// `bytes` bytes from the system's secure random source, in URL-safe Base64 without "="
// padding: 64 bytes give 86 characters, 32 bytes give 43.
QString randomToken(int bytes);
