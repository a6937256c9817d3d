/*
 * Fetches the catalogue and the recommended server from the API, keeping only the catalogue in the
 * local store. A catalogue request carries the stored ETag when the list beside it can still be
 * read; the answer then either confirms that list or brings a new one, which is parsed, stored and
 * returned. The list and its ETag must stay a matching pair, which decides the order of the
 * writes.
 */
#include "features/servers/data/datasources/servers_remote_datasource_impl.h"

#include "core/app/service_locator.h"
#include "core/network/api_client.h"
#include "core/network/api_response.h"
#include "core/storage/local_store.h"
#include "core/utils/logging.h"

#include <QJsonDocument>

#include <exception>

namespace {
const QString kServersKey = QStringLiteral("servers");
const QString kEtagKey = QStringLiteral("serversEtag");
const QString kServersPath = QStringLiteral("/api/v1/servers");
const QString kRecommendedPath = QStringLiteral("/api/v1/servers/recommended");

UnknownFailure unknown(const QString& what)
{
    qCWarning(lcServers).noquote() << "Servers Remote DataSource: " << what;
    return UnknownFailure(what);
}
} // namespace

std::optional<QList<VpnServerEntity>> ServersRemoteDatasourceImpl::_readCache()
{
    const QJsonValue stored = LocalStore::instance().get(kServersKey);
    if (stored.isUndefined() || stored.isNull())
        return std::nullopt;
    // Damaged text is caught here and counts as no cache, so it leads to a full fetch instead of
    // failing the call.
    try {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
        if (!stored.isString() || !doc.isArray())
            throw MalformedRecord("cached servers are not a JSON array");
        // A stored empty array comes back as a list without entries, not as none, so
        // `getVpnServers` still sends its ETag.
        return VpnServerEntity::listFromJson(doc.array());
    } catch (const std::exception& error) {
        qCWarning(lcServers).noquote() << "Servers Remote DataSource: bad cache" << error.what();
    }
    return std::nullopt;
}

QList<VpnServerEntity> ServersRemoteDatasourceImpl::_cachedServers()
{
    return _readCache().value_or(QList<VpnServerEntity>());
}

QCoro::Task<Result<QList<VpnServerEntity>>> ServersRemoteDatasourceImpl::getVpnServers()
{
    try {
        LocalStore& store = LocalStore::instance();
        // The ETag only stands for a list we can still read: without one, a "not
        // modified" answer would leave the catalogue empty until the service changes it.
        QString etag;
        const QJsonValue storedEtag = store.get(kEtagKey);
        if (storedEtag.isString() && _readCache())
            etag = storedEtag.toString();
        const ApiAnswer answer =
            co_await sl.get<ApiClient>().get(kServersPath, {{QStringLiteral("protocol"), QStringLiteral("wireguard")}},
                                             RequestOptions::conditional(etag));
        // This answer brings no list to parse, so it must be handled before the parsing below.
        if (answer.statusCode == 304)
            co_return _cachedServers();

        QList<VpnServerEntity> servers;
        const QList<QJsonObject> objects = ApiResponse::list(answer);
        servers.reserve(objects.size());
        // All records are parsed before anything is written, so one that throws leaves the old
        // list and ETag in place.
        for (const QJsonObject& object : objects)
            servers.append(VpnServerEntity::fromJson(object));

        // The list goes in before its ETag. If the second write fails, the old ETag stands beside
        // the new list, which at worst costs another full fetch; in the reverse order a new ETag
        // could confirm an old list.
        co_await store.put(kServersKey, QString::fromUtf8(VpnServerEntity::listToJsonText(servers)));
        // An answer without an ETag removes the stored one, which belonged to the list just
        // replaced.
        const QByteArray newEtag = answer.headers.value("etag");
        if (answer.headers.contains("etag"))
            co_await store.put(kEtagKey, QString::fromUtf8(newEtag));
        else
            co_await store.remove(kEtagKey);
        co_return servers;
    } catch (const Failure& failure) {
        // Trouble in the store is returned at once, since the fallback list would have to come
        // from that same store.
        if (failure.isLocalDatabase())
            co_return unknown(failure.message());
        // A request failure: an error status has already been reported by the client's toast.
        QList<VpnServerEntity> cached = _cachedServers();
        // `_cachedServers` gives an empty list both for no cache and for a cached empty one, so in
        // either case the caller gets the request's failure.
        if (!cached.isEmpty())
            co_return cached;
        co_return failure;
    } catch (const std::exception& error) {
        co_return unknown(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<Result<std::optional<VpnServerEntity>>> ServersRemoteDatasourceImpl::getRecommendedServer()
{
    try {
        const ApiAnswer answer = co_await sl.get<ApiClient>().get(kRecommendedPath);
        const QJsonObject object = ApiResponse::object(answer);
        // An empty object means there is no recommendation, which is a success without a server.
        if (object.isEmpty())
            co_return std::optional<VpnServerEntity>();
        co_return std::optional<VpnServerEntity>(VpnServerEntity::fromJson(object));
    } catch (const Failure& failure) {
        // There is no cached recommendation to fall back on, so the failure goes to the caller
        // unchanged.
        co_return failure;
    } catch (const std::exception& error) {
        co_return unknown(QString::fromUtf8(error.what()));
    }
}
