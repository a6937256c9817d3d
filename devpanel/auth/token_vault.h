#pragma once

#include <QHash>
#include <QJsonObject>
#include <optional>

class Clock;

// Short-lived secrets that only this process hands out and checks: challenge tokens,
// nonces, authorisation codes and identity tokens. Kept in memory as digests, each with
// its kind, its data and its end of life.
class TokenVault {
public:
    explicit TokenVault(Clock& clock);

    QString issue(const QString& kind, const QJsonObject& data, qint64 lifetimeMs);
    // The data of a live token of that kind; the token is used up.
    std::optional<QJsonObject> take(const QString& kind, const QString& token);
    // The data of a live token of that kind; the token stays valid.
    std::optional<QJsonObject> peek(const QString& kind, const QString& token);

private:
    struct Entry {
        QString kind;
        QJsonObject data;
        qint64 expiresAt = 0;
    };
    Clock& _clock;
    QHash<QByteArray, Entry> _entries;
    void purge(qint64 now);
};
