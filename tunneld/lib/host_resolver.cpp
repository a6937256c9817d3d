/*
 * Turns Qt's callback-style host lookup into a coroutine: resolve() starts it and waits for
 * finished, which onResult() or abandon() emits. They share _lookupId, where -1 means nothing is
 * pending, so one object serves one lookup at a time.
 */
#include "host_resolver.h"

#include <QCoroSignal>

HostLookup::~HostLookup()
{
    if (_lookupId >= 0)
        QHostInfo::abortHostLookup(_lookupId);
}

QCoro::Task<std::optional<QHostAddress>> HostLookup::resolve(QString name)
{
    _lookupId = QHostInfo::lookupHost(name, this, &HostLookup::onResult);
    co_return co_await qCoro(this, &HostLookup::finished);
}

void HostLookup::abandon()
{
    if (_lookupId < 0)
        return;
    QHostInfo::abortHostLookup(_lookupId);
    _lookupId = -1;
    // Queued, so whoever abandons can start waiting for the bring-up to end first.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(std::nullopt); }, Qt::QueuedConnection);
}

void HostLookup::onResult(const QHostInfo& info)
{
    // An abandoned lookup has already reset the id, so a result still on its way is dropped here
    // and finished is not emitted twice.
    if (_lookupId < 0 || info.lookupId() != _lookupId)
        return;
    _lookupId = -1;
    if (info.error() != QHostInfo::NoError) {
        emit finished(std::nullopt);
        return;
    }
    std::optional<QHostAddress> fallback;
    for (const auto& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            emit finished(address);
            return;
        }
        if (!fallback && address.protocol() == QAbstractSocket::IPv6Protocol)
            fallback = address;
    }
    emit finished(fallback);
}
