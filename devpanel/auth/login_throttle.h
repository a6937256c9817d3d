#pragma once

#include <QHash>
#include <QString>

class Clock;

// Counts sign-in attempts per key (an address, or an address and a caller): after `limit`
// attempts within `windowMs` further attempts are refused until the window has passed.
// An attempt counts when it arrives, before its password is checked, so that attempts in
// parallel cannot get more checks than the limit; one that did not fail is given back.
class LoginThrottle {
public:
    LoginThrottle(Clock& clock, int limit, qint64 windowMs);

    // Counts an attempt for the key: 0 when it may go ahead, else the milliseconds until
    // the key may try again (and nothing is counted).
    qint64 admit(const QString& key);
    // Gives back an admitted attempt that did not fail (its check never ran, or it
    // succeeded but the key's other failures stand).
    void giveBack(const QString& key);
    // The key signed in: its count starts again.
    void clear(const QString& key);

private:
    struct Window {
        qint64 start = 0;
        int attempts = 0;
    };
    Clock& _clock;
    int _limit;
    qint64 _windowMs;
    QHash<QString, Window> _windows;
};
