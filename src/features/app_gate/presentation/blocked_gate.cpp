/*
 * Backs the gate screen in one of two variants, update or maintenance, fixed at construction from
 * the location's type query. Texts and the store address are read from the bootstrap service at
 * each call, and its changed signal is relayed so that QML reads them again. An update gate leads
 * to the store, a maintenance gate to a retry.
 */
#include "features/app_gate/presentation/blocked_gate.h"

#include "config/routes/app_router.h"
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/utils/external_links.h"
#include "core/utils/logging.h"

BlockedGate::BlockedGate(BootstrapService& bootstrap, ExternalLinks& links, const QString& location, PageRoute route,
                         QObject* parent)
    : QObject(parent), _bootstrap(bootstrap), _links(links), _route(std::move(route)),
      _update(AppRouter::queryParameterOf(location, QStringLiteral("type")) == QLatin1String("update"))
{
    connect(&_bootstrap, &BootstrapService::changed, this, &BlockedGate::changed);
}

QString BlockedGate::message() const
{
    const QString text = _update ? _bootstrap.updateMessage() : _bootstrap.maintenanceMessage();
    if (!text.isEmpty())
        return text;
    return _update ? QStringLiteral("A new version of Tessaro is required to continue.")
                   : QStringLiteral("Tessaro is temporarily unavailable. Please try again shortly.");
}

bool BlockedGate::canUpdate() const
{
    return _update && !_bootstrap.updateStoreUrl().isEmpty();
}

void BlockedGate::openStore()
{
    if (canUpdate())
        _links.open(_bootstrap.updateStoreUrl());
}

void BlockedGate::retry()
{
    if (_retrying || _update)
        return;
    // Set before the start, since a QCoro task runs at once up to its first suspension and _retry
    // clears the flag.
    _retrying = true;
    Q_EMIT changed();
    startDetached(_retry(), lcBootstrap(), "Bootstrap: retry from the gate failed");
}

QCoro::Task<> BlockedGate::_retry()
{
    co_await guarded(this, _bootstrap.refresh());
    _retrying = false;
    Q_EMIT changed();
    _route.go(QStringLiteral("/"));
}
