/*
 * Wraps libsodium for password hashing, random tokens and codes, digests and byte comparison.
 * Functions that call libsodium directly go through ensureSodium first, so callers need no
 * start-up step of their own. A token leaves randomToken as text, and digest hashes that text
 * rather than the raw bytes behind it. verifyAgainstNothing runs an ordinary verification against
 * a decoy hash made for the same cost.
 */
#include "auth/credentials.h"

#include <sodium.h>
#include <stdexcept>

namespace Credentials {

namespace {
// The static initialiser runs once, even when several threads arrive together. sodium_init gives a
// negative value only on failure (1 means it was already started), and a failure is remembered, so
// later calls throw too.
void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("Crypto: libsodium could not start");
}

// There is no default case: a new HashCost needs its own preset pair here, or ops and mem keep the
// zeros hashPassword starts with.
void limits(HashCost cost, unsigned long long* ops, size_t* mem)
{
    switch (cost) {
    case HashCost::Min:
        *ops = crypto_pwhash_OPSLIMIT_MIN;
        *mem = crypto_pwhash_MEMLIMIT_MIN;
        return;
    case HashCost::Interactive:
        *ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        *mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
        return;
    case HashCost::Moderate:
        *ops = crypto_pwhash_OPSLIMIT_MODERATE;
        *mem = crypto_pwhash_MEMLIMIT_MODERATE;
        return;
    }
}

// A hash of a random password at one cost, made on first use and never changed: a
// function-local constant, so the hashing threads that share it only ever read it.
template <HashCost Cost>
const QString& decoyHash()
{
    // Each cost instantiates its own static, so the decoys stay separate; the first call for a
    // cost also pays for one hashing.
    static const QString decoy = hashPassword(randomToken(16), Cost);
    return decoy;
}
} // namespace

// Matching is exact and case-sensitive; on false, `cost` keeps the value it had.
bool parseHashCost(const QString& text, HashCost* cost)
{
    if (text == u"min")
        *cost = HashCost::Min;
    else if (text == u"interactive")
        *cost = HashCost::Interactive;
    else if (text == u"moderate")
        *cost = HashCost::Moderate;
    else
        return false;
    return true;
}

QString hashPassword(const QString& password, HashCost cost)
{
    ensureSodium();
    unsigned long long ops = 0;
    size_t mem = 0;
    limits(cost, &ops, &mem);
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), size_t(utf8.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("Crypto: password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& storedHash, const QString& password)
{
    ensureSodium();
    // crypto_pwhash_STRBYTES counts the closing NUL, so a stored hash must be shorter than that.
    // The cost is read from the hash itself, which is why none is passed in.
    const QByteArray hash = storedHash.toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size())) == 0;
}

void verifyAgainstNothing(const QString& password, HashCost cost)
{
    switch (cost) {
    case HashCost::Min: verifyPassword(decoyHash<HashCost::Min>(), password); return;
    case HashCost::Interactive: verifyPassword(decoyHash<HashCost::Interactive>(), password); return;
    case HashCost::Moderate: verifyPassword(decoyHash<HashCost::Moderate>(), password); return;
    }
}

QString base64Url(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The text is longer than `bytes`: 32 bytes become 43 characters, 16 become 22.
QString randomToken(int bytes)
{
    ensureSodium();
    QByteArray buffer(bytes, Qt::Uninitialized);
    randombytes_buf(buffer.data(), size_t(buffer.size()));
    return base64Url(buffer);
}

QString sixDigitCode()
{
    ensureSodium();
    // The draw is uniform over 0 to 999999, and padding to width 6 turns 42 into "000042".
    return QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0'));
}

QByteArray sha256(const QByteArray& data)
{
    ensureSodium();
    QByteArray out(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()));
    return out;
}

QByteArray digest(const QString& secret)
{
    return sha256(secret.toUtf8());
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    ensureSodium();
    // sodium_memcmp takes a single length, so unequal sizes must be turned away first.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace Credentials
