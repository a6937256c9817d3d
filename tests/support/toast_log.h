#pragma once

#include "core/helpers/toast_notifications.h"

#include <QObject>
#include <QStringList>

// The toasts announced while it lives, as "title: text".
class ToastLog {
public:
    ToastLog()
    {
        QObject::connect(
            &ToastNotifications::instance(), &ToastNotifications::toastRequested, &_context,
            [this](const ToastRecord& toast) { texts << toast.title + QStringLiteral(": ") + toast.text; });
    }
    QStringList texts;

private:
    QObject _context;
};
