#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <optional>

// Resolves a DNS name to one address (IPv4 preferred, as most tunnel endpoints are), off the
// event loop. A lookup can be abandoned: a slow resolver must not hold up a stop.
class HostLookup : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HostLookup() override;

    // nullopt when the name does not resolve or the lookup was abandoned.
    QCoro::Task<std::optional<QHostAddress>> resolve(QString name);
    // Ends a running lookup at once (its waiter resumes from the event loop) and ignores
    // its late result.
    void abandon();

signals:
    void finished(std::optional<QHostAddress> address);

private:
    void onResult(const QHostInfo& info);

    int _lookupId = -1;
};
