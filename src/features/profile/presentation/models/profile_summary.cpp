/*
 * Turns the session store's user record into the texts the profile screens bind to. The getters
 * read the record afresh through `_record`, so this object caches nothing, and passing on the
 * store's change signal is enough to keep the bindings current. The static helpers format plain
 * values, with no record needed.
 */
#include "features/profile/presentation/models/profile_summary.h"

#include "core/services/auth/session_store.h"
#include "core/utils/date_format.h"

#include <QLocale>

ProfileSummary::ProfileSummary(const SessionStore& session, QObject* parent) : QObject(parent), _session(session)
{
    // Signal to signal: one `changed` notifies the properties together, since they all derive from
    // the same record.
    connect(&session, &SessionStore::changed, this, &ProfileSummary::changed);
}

QJsonObject ProfileSummary::_record() const
{
    return _session.user().value_or(QJsonObject());
}

// A missing member, or one that is not a string, reads as "". Trimming makes a blank text empty
// too, so the fallbacks in `displayName` and `emailLine` also cover a name of spaces.
QString ProfileSummary::_text(const char* member) const
{
    return _record().value(QLatin1String(member)).toString().trimmed();
}

QString ProfileSummary::name() const
{
    return _text("name");
}
QString ProfileSummary::email() const
{
    return _text("email");
}
QString ProfileSummary::avatarUrl() const
{
    return _text("avatarUrl");
}

QString ProfileSummary::displayName() const
{
    const QString value = name();
    return value.isEmpty() ? QStringLiteral("Tessaro account") : value;
}

QString ProfileSummary::emailLine() const
{
    const QString value = email();
    return value.isEmpty() ? QStringLiteral("No email on file") : value;
}

bool ProfileSummary::emailVerified() const
{
    return _record().value(QLatin1String("emailVerified")).toBool();
}

QString ProfileSummary::sinceText() const
{
    return sinceTextOf(_record().value(QLatin1String("createdAt")).toString());
}

QString ProfileSummary::devicesSubtitle() const
{
    // The type check keeps "not stated" apart from zero: `toInt` alone would turn a missing limit
    // into "Up to 0 devices".
    const QJsonValue maxDevices =
        _record().value(QLatin1String("entitlements")).toObject().value(QLatin1String("maxDevices"));
    return devicesSubtitleOf(maxDevices.isDouble() ? std::optional<int>(maxDevices.toInt()) : std::nullopt);
}

QString ProfileSummary::resetLinkMessage() const
{
    return QStringLiteral("We'll email a reset link to %1. Using it signs out every device on this account.")
        .arg(email());
}

QString ProfileSummary::sinceTextOf(const QString& createdAt)
{
    const QString month = DateFormat::monthYear(DateFormat::parse(createdAt), QLocale());
    return month.isEmpty() ? QString() : QStringLiteral("Since ") + month;
}

QString ProfileSummary::devicesSubtitleOf(std::optional<int> maxDevices)
{
    if (!maxDevices)
        return QStringLiteral("Sign out devices you no longer use");
    // The second argument is only the plural ending: 1 gives "Up to 1 device on this plan", 3
    // gives "Up to 3 devices on this plan".
    return QStringLiteral("Up to %1 device%2 on this plan")
        .arg(*maxDevices)
        .arg(*maxDevices == 1 ? QString() : QStringLiteral("s"));
}
