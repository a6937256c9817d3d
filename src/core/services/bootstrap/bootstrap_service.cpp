/*
 * Puts the cached configuration in force first, so there is something to work with while the API
 * is asked for a newer one. The document and its ETag are stored under separate keys, and
 * `_haveDocument` ties them together by allowing the ETag to be sent only once a document has been
 * loaded or fetched. An accepted answer replaces the record in memory, is then written to the
 * store, and is announced last.
 */
#include "core/services/bootstrap/bootstrap_service.h"

#include "core/app/app_services.h"
#include "core/app/service_locator.h"
#include "core/error/failure.h"
#include "core/network/api_client.h"
#include "core/network/api_response.h"
#include "core/services/device/device_info_service.h"
#include "core/storage/local_store.h"
#include "core/utils/logging.h"

#include <QJsonDocument>

#include <exception>

namespace {
const QString kBootstrapKey = QStringLiteral("bootstrap");
const QString kEtagKey = QStringLiteral("bootstrapEtag");
const QString kBootstrapPath = QStringLiteral("/api/v1/bootstrap");
} // namespace

BootstrapService& BootstrapService::instance()
{
    return AppServices::current().get<BootstrapService>();
}

BootstrapService::BootstrapService(QObject* parent) : QObject(parent)
{
}

QCoro::Task<> BootstrapService::initialize()
{
    // Has to come before the refresh: it sets `_haveDocument`, without which the stored ETag would
    // not be sent.
    _loadFromCache();
    co_await refresh();
}

void BootstrapService::_loadFromCache()
{
    const QJsonValue stored = LocalStore::instance().get(kBootstrapKey);
    if (stored.isUndefined() || stored.isNull())
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    // A stored value that is not text fails here too; the type check also picks the reason that is
    // logged.
    if (!stored.isString() || !doc.isObject()) {
        qCWarning(lcBootstrap).noquote() << "Bootstrap: bad cache, using defaults"
                                         << (stored.isString() ? error.errorString() : QStringLiteral("not a text"));
        return;
    }
    _config = Bootstrap::fromJson(doc.object());
    _haveDocument = true;
}

QCoro::Task<Bootstrap> BootstrapService::refresh()
{
    // The record in force is returned as a copy: QCoro moves from a co_returned lvalue.
    try {
        LocalStore& store = LocalStore::instance();
        // An ETag only stands for a document we hold: sent without one, a "not modified"
        // answer would keep the defaults in force until the service changes its document.
        std::optional<QString> etag;
        const QJsonValue storedEtag = store.get(kEtagKey);
        if (_haveDocument && storedEtag.isString())
            etag = storedEtag.toString();
        const QueryParameters query{
            {QStringLiteral("platform"), QStringLiteral("DESKTOP")},
            {QStringLiteral("build"), QString::number(DeviceInfoService::instance().appBuild())}};
        const ApiAnswer answer =
            co_await sl.get<ApiClient>().get(kBootstrapPath, query, RequestOptions::options({true, etag, {}}));
        // Not modified means the document already in force is current, so nothing is parsed,
        // stored or signalled.
        if (answer.statusCode == 304)
            co_return Bootstrap(_config);
        const QJsonObject object = ApiResponse::object(answer);
        // An empty object would parse into the built-in defaults and displace a good record, so it
        // is passed over.
        if (object.isEmpty())
            co_return Bootstrap(_config);
        _config = Bootstrap::fromJson(object);
        _haveDocument = true;
        // The document is stored before its ETag. If the second write fails, an old ETag beside a
        // new document costs at most another download; the other order could leave a new ETag
        // beside an old document, which "not modified" answers would then keep in force. An answer
        // without an ETag removes the stored one, since that belongs to an earlier document.
        co_await store.put(kBootstrapKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        if (answer.headers.contains("etag"))
            co_await store.put(kEtagKey, QString::fromUtf8(answer.headers.value("etag")));
        else
            co_await store.remove(kEtagKey);
        Q_EMIT changed();
    } catch (const Failure& failure) {
        qCWarning(lcBootstrap).noquote() << "Bootstrap: refresh failed, keeping current config" << failure.describe();
    } catch (const std::exception& error) {
        qCWarning(lcBootstrap).noquote() << "Bootstrap: refresh failed, keeping current config" << error.what();
    }
    co_return Bootstrap(_config);
}

QCoro::QmlTask BootstrapService::reload()
{
    // The service is passed as a parameter because a coroutine keeps its parameters in its own
    // frame, whereas a capture would die with the temporary lambda at the first suspension.
    return [](BootstrapService& service) -> QCoro::Task<> { co_await service.refresh(); }(*this);
}
