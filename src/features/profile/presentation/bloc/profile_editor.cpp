/*
 * Holds the edited name and country, checks the country code locally and sends both to the auth
 * service. A failure is shown in one of two ways: messages for the two fields go into nameError
 * and countryError, and anything else becomes a toast. The toast is raised by a free coroutine
 * that uses no editor state; the fields, `busy` and the navigation are updated by saveChanges()
 * after it.
 */
#include "features/profile/presentation/bloc/profile_editor.h"

#include "config/routes/app_router.h"
#include "core/async/guarded.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/session_store.h"

namespace {
// Looks only at the two fields edited here; an error on some other field counts as none and so
// still reaches the user by toast.
bool hasFieldErrors(const AuthResult& result)
{
    return !result.firstFieldError(QStringLiteral("name")).isEmpty()
        || !result.firstFieldError(QStringLiteral("country")).isEmpty();
}

// Told by toast, also when the screen has gone meanwhile: the success, and a failure that
// no field message of the screen says.
QCoro::Task<AuthResult> saveAndTell(AuthService& auth, QString name, QString country)
{
    const AuthResult result = co_await auth.updateProfile(name, country);
    if (result.ok)
        ToastNotifications::showSuccessToast(QStringLiteral("Profile updated."));
    else if (!hasFieldErrors(result))
        ToastNotifications::showErrorToast(result.messageOr(QStringLiteral("Try again in a moment.")),
                                           QStringLiteral("Couldn't save"));
    co_return result;
}
} // namespace

ProfileEditor::ProfileEditor(Services services, QObject* parent)
    : QObject(parent), _services(services), _page(services.router)
{
    // Without a stored record, or with a key missing from it, the fields start empty and the note
    // says "not set".
    const QJsonObject record = services.session.user().value_or(QJsonObject());
    _name = record.value(QLatin1String("name")).toString();
    _country = record.value(QLatin1String("country")).toString().toUpper();
    const QString email = record.value(QLatin1String("email")).toString();
    _emailNote = QStringLiteral("Your email address is %1. Contact support if it needs to change.")
                     .arg(email.isEmpty() ? QStringLiteral("not set") : email);
}

void ProfileEditor::setName(const QString& name)
{
    if (name == _name)
        return;
    _name = name;
    Q_EMIT changed();
}

void ProfileEditor::setCountry(const QString& country)
{
    // Compared after capitalising, so setting "us" over "US" changes nothing and emits nothing.
    const QString capitals = country.toUpper();
    if (capitals == _country)
        return;
    _country = capitals;
    Q_EMIT changed();
}

QCoro::QmlTask ProfileEditor::save()
{
    return saveChanges();
}

QCoro::Task<> ProfileEditor::saveChanges()
{
    if (_busy)
        co_return;
    // Trimmed here because setCountry() keeps spaces: " de " is held as " DE " and sent as "DE".
    // An empty code passes the check and is sent, while "USA", with three characters, is stopped.
    const QString country = _country.trimmed().toUpper();
    if (!country.isEmpty() && country.size() != 2) {
        // Nothing is sent in this case, so a name message left from an earlier save is cleared
        // rather than shown beside the new one.
        _nameError.clear();
        _countryError = QStringLiteral("Use the two-letter country code, e.g. US or DE.");
        Q_EMIT changed();
        co_return;
    }
    _busy = true;
    _nameError.clear();
    _countryError.clear();
    Q_EMIT changed();

    const AuthResult result = co_await guarded(this, saveAndTell(_services.auth, _name.trimmed(), country));
    _busy = false;
    _nameError = result.firstFieldError(QStringLiteral("name"));
    _countryError = result.firstFieldError(QStringLiteral("country"));
    Q_EMIT changed();
    // Popping after the user has left would take away a different page, hence the check.
    if (result.ok && _page.isShown())
        _page.router().pop();
}
