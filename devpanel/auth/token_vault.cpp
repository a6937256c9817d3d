/*
 * Issues random tokens and keeps their data in memory under each token's digest. issue clears out
 * expired entries before adding one; peek still checks the expiry itself, because a dead entry
 * stays in the table until the next issue. take is a peek followed by removal.
 */
#include "auth/token_vault.h"

#include "auth/credentials.h"
#include "tessaro/clock.h"

#include <algorithm>

namespace {
constexpr qsizetype kLimit = 100'000;
}

TokenVault::TokenVault(Clock& clock) : _clock(clock)
{
}

void TokenVault::purge(qint64 now)
{
    for (auto it = _entries.begin(); it != _entries.end();) {
        // A token is dead at the very millisecond of its expiry, the same boundary peek uses.
        if (it->expiresAt <= now)
            it = _entries.erase(it);
        else
            ++it;
    }
}

QString TokenVault::issue(const QString& kind, const QJsonObject& data, qint64 lifetimeMs)
{
    const qint64 now = _clock.now().toMSecsSinceEpoch();
    purge(now);
    // Pages can be posted to by any browser tab: bound what they can make us hold.
    if (_entries.size() >= kLimit) {
        // The entry nearest its expiry goes, which need not be the first issued, since lifetimes
        // differ per call.
        auto oldest = std::min_element(_entries.begin(), _entries.end(),
                                       [](const Entry& a, const Entry& b) { return a.expiresAt < b.expiresAt; });
        _entries.erase(oldest);
    }
    const QString token = Credentials::randomToken(32);
    _entries.insert(Credentials::digest(token), Entry{kind, data, now + lifetimeMs});
    return token;
}

std::optional<QJsonObject> TokenVault::peek(const QString& kind, const QString& token)
{
    // Looked up by digest: the lookup itself reveals nothing about stored tokens.
    const auto found = _entries.constFind(Credentials::digest(token));
    if (found == _entries.constEnd() || found->kind != kind || found->expiresAt <= _clock.now().toMSecsSinceEpoch())
        return std::nullopt;
    return found->data;
}

std::optional<QJsonObject> TokenVault::take(const QString& kind, const QString& token)
{
    // A token presented under the wrong kind gives nullopt here and is not used up.
    auto data = peek(kind, token);
    if (data)
        _entries.remove(Credentials::digest(token));
    return data;
}
