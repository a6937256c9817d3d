#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

// Listens on the kernel's routing socket for link and route changes of the controller's
// network namespace and reports the interfaces they concern (see changedInterfaces()).
class NetworkWatcher : public QObject {
    Q_OBJECT
public:
    explicit NetworkWatcher(QObject* parent = nullptr);
    ~NetworkWatcher() override;

    // Error text, empty once listening.
    QString open();

signals:
    // 0 when the change is bound to no single interface or notifications were lost.
    void changed(int interfaceIndex);

private:
    void readAll();

    int _fd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
};
