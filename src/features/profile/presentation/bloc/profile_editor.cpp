#include "features/profile/presentation/bloc/profile_editor.h"

#include "config/routes/app_router.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/session_store.h"

#include <QPointer>

ProfileEditor::ProfileEditor(Services services, QObject* parent)
    : QObject(parent), _services(services), _page(services.router)
{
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
    const QString capitals = country.toUpper();
    if (capitals == _country)
        return;
    _country = capitals;
    Q_EMIT changed();
}

QCoro::QmlTask ProfileEditor::save() { return saveChanges(); }

QCoro::Task<> ProfileEditor::saveChanges()
{
    if (_busy)
        co_return;
    const QString country = _country.trimmed().toUpper();
    if (!country.isEmpty() && country.size() != 2) {
        _nameError.clear();
        _countryError = QStringLiteral("Use the two-letter country code, e.g. US or DE.");
        Q_EMIT changed();
        co_return;
    }
    _busy = true;
    _nameError.clear();
    _countryError.clear();
    Q_EMIT changed();

    QPointer<ProfileEditor> self(this);
    AuthService& auth = _services.auth;
    const ShownPage page = _page;
    const AuthResult result = co_await auth.updateProfile(_name.trimmed(), country);
    if (result.ok) {
        ToastNotifications::showSuccessToast(QStringLiteral("Profile updated."));
        if (self) {
            _busy = false;
            Q_EMIT changed();
        }
        if (self && page.isShown())
            page.router().pop();
        co_return;
    }
    if (self) {
        _busy = false;
        _nameError = result.firstFieldError(QStringLiteral("name"));
        _countryError = result.firstFieldError(QStringLiteral("country"));
        Q_EMIT changed();
    }
    // A message under a field says it already; otherwise the toast does.
    if (!self || (_nameError.isEmpty() && _countryError.isEmpty()))
        ToastNotifications::showErrorToast(result.messageOr(QStringLiteral("Try again in a moment.")),
                                           QStringLiteral("Couldn't save"));
}
