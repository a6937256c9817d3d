#pragma once

#include <QByteArray>
#include <QString>

// Password hashing and the panel's random secrets, all from libsodium.
namespace Credentials {

// How much work one Argon2id hash costs. "min" exists for tests; "interactive" is the
// default of a development server.
enum class HashCost { Min, Interactive, Moderate };
bool parseHashCost(const QString& text, HashCost* cost);

// Argon2id in libsodium's self-describing string form (salt and cost included).
QString hashPassword(const QString& password, HashCost cost);
bool verifyPassword(const QString& storedHash, const QString& password);
// Spends the time of one verification, so an unknown address answers as slowly as a
// known one.
void verifyAgainstNothing(const QString& password, HashCost cost);

// `bytes` random bytes in unpadded URL-safe Base64.
QString randomToken(int bytes = 32);
// Six random decimal digits, leading zeros kept.
QString sixDigitCode();
// SHA-256 of the text: how tokens and codes are kept at rest.
QByteArray digest(const QString& secret);
QByteArray sha256(const QByteArray& data);
QString base64Url(const QByteArray& data);
// Constant-time equality of two byte strings.
bool sameBytes(const QByteArray& a, const QByteArray& b);

} // namespace Credentials
