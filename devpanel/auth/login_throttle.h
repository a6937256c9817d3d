#pragma once

#include <QHash>
#include <QString>

class Clock;

// Counts failed sign-ins per key (an address, or an address and a caller): after `limit`
// failures within `windowMs` further attempts are refused until the window has passed.
class LoginThrottle {
public:
    LoginThrottle(Clock& clock, int limit, qint64 windowMs);

    // Milliseconds until the address may try again; 0 when it may now.
    qint64 lockedFor(const QString& key) const;
    void recordFailure(const QString& key);
    void recordSuccess(const QString& key);

private:
    struct Window {
        qint64 start = 0;
        int failures = 0;
    };
    Clock& _clock;
    int _limit;
    qint64 _windowMs;
    QHash<QString, Window> _windows;
};
