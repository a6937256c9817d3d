/*
 * Builds notices with a set icon and colour for each outcome and sends them out as a signal of the
 * one instance held by `AppServices`. The show methods fill a record and pass it to `announce`,
 * which numbers it, logs its title, emits it and returns the numbered record. Nothing is queued
 * here: a toast announced while no listener is connected is not delivered later.
 */
#include "core/helpers/toast_notifications.h"

#include "core/app/app_services.h"
#include "core/utils/logging.h"

#include <QJSEngine>
#include <QQmlEngine>

ToastNotifications::ToastNotifications(QObject* parent) : QObject(parent)
{
}

ToastNotifications& ToastNotifications::instance()
{
    // Looked up on each call rather than cached, so the result follows whichever services are
    // current.
    return AppServices::current().get<ToastNotifications>();
}

ToastNotifications* ToastNotifications::create(QQmlEngine*, QJSEngine*)
{
    ToastNotifications* notifications = &instance();
    // The process owns it; no engine may delete it.
    QJSEngine::setObjectOwnership(notifications, QJSEngine::CppOwnership);
    return notifications;
}

ToastRecord ToastNotifications::announce(ToastRecord toast)
{
    ToastNotifications& self = instance();
    // Numbers start at 1, so the default id 0 marks a record that has not been announced.
    toast.id = self._nextId++;
    qCDebug(lcUi).noquote() << "Toast:" << toast.title;
    emit self.toastRequested(toast);
    return toast;
}

ToastRecord ToastNotifications::showApiErrorToast(int statusCode, const QString& message)
{
    ToastRecord toast;
    toast.kind = ToastRecord::Kind::Error;
    toast.icon = QStringLiteral("cloud_off");
    toast.title = QStringLiteral("Request failed (%1)").arg(statusCode);
    toast.text = message;
    toast.iconColorRole = QStringLiteral("danger");
    return announce(std::move(toast));
}

ToastRecord ToastNotifications::showErrorToast(const QString& message, const QString& title)
{
    ToastRecord toast;
    toast.kind = ToastRecord::Kind::Error;
    toast.icon = QStringLiteral("error");
    toast.title = title;
    toast.text = message;
    toast.iconColorRole = QStringLiteral("danger");
    return announce(std::move(toast));
}

ToastRecord ToastNotifications::showSuccessToast(const QString& message)
{
    ToastRecord toast;
    toast.kind = ToastRecord::Kind::Success;
    toast.icon = QStringLiteral("check_circle");
    toast.title = QStringLiteral("Done");
    toast.text = message;
    toast.iconColorRole = QStringLiteral("accentText");
    return announce(std::move(toast));
}
