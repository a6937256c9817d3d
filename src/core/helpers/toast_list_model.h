#pragma once

#include "core/helpers/toast_record.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class Clock;
class ToastNotifications;

// The toasts on screen, oldest first, as the overlay shows them. Every toast announced
// while the list lives becomes its last row and closes itself once its duration has passed
// by the clock; the close button closes one sooner.
class ToastListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A toast list is made by AppState.createToastList")
public:
    enum Role { IconRole = Qt::UserRole + 1, TitleRole, TextRole, IconColorRole };

    struct Timings {
        // The longest wait between two looks at the clock.
        std::chrono::milliseconds recheck{1000};
    };

    ToastListModel(ToastNotifications& source, const Clock& clock, Timings timings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void add(const ToastRecord& toast);
    // Closes the toast of `row` before its time.
    Q_INVOKABLE void close(int row);

private:
    struct Shown {
        ToastRecord toast;
        QDateTime closesAt;
    };

    // Closes the toasts whose time has passed and waits for the next one.
    void _expire();

    const Clock& _clock;
    Timings _timings;
    QList<Shown> _shown;
    QTimer _wake;
};
