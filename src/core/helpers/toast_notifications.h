#pragma once

#include "core/helpers/toast_record.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The one way the program reports short notices. The operations are static and
// synchronous: each builds a toast record and announces it through `toastRequested` on the
// application's instance, which the toast overlay of the root window listens to. Reachable
// from QML as the singleton `ToastNotifications`.
class ToastNotifications final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The application's own, held by AppServices.
    static ToastNotifications& instance();
    static ToastNotifications* create(QQmlEngine*, QJSEngine*);

    // No default: QML must reach the application's own through create().
    explicit ToastNotifications(QObject* parent);

    // "Request failed ({statusCode})" with the API's message.
    static ToastRecord showApiErrorToast(int statusCode, const QString& message);
    static ToastRecord showErrorToast(const QString& message, const QString& title);
    // "Done" with the message.
    static ToastRecord showSuccessToast(const QString& message);

    // The same operations for QML.
    Q_INVOKABLE void apiError(int statusCode, const QString& message) { showApiErrorToast(statusCode, message); }
    Q_INVOKABLE void error(const QString& message, const QString& title) { showErrorToast(message, title); }
    Q_INVOKABLE void success(const QString& message) { showSuccessToast(message); }

signals:
    void toastRequested(const ToastRecord& toast);

private:
    static ToastRecord announce(ToastRecord toast);

    quint64 _nextId = 1;
};
