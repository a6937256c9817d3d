/*
 * Writes one server to the local store as JSON text and reads it back under the same key, so a
 * save replaces the server before it. Failures and standard exceptions raised on the way are
 * logged and returned as an UnknownFailure, which lets callers check a Result instead of catching.
 */
#include "features/servers/data/datasources/servers_local_datasource_impl.h"

#include "core/storage/local_store.h"
#include "core/utils/logging.h"

#include <QJsonDocument>

#include <exception>

namespace {
const QString kServerKey = QStringLiteral("server");

UnknownFailure unknown(const QString& what)
{
    qCWarning(lcServers).noquote() << "Servers Local DataSource: " << what;
    return UnknownFailure(what);
}
} // namespace

QCoro::Task<Result<std::optional<VpnServerEntity>>> ServersLocalDatasourceImpl::getConnectedServer()
{
    try {
        const QJsonValue stored = LocalStore::instance().get(kServerKey);
        // No entry is a normal answer, a success without a server; a damaged entry fails instead.
        if (stored.isUndefined() || stored.isNull())
            co_return std::optional<VpnServerEntity>();
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
        // A stored value of another type has already become "" in the parse above, so checking the
        // type and the document sends both kinds of damage to the handlers below.
        if (!stored.isString() || !doc.isObject())
            throw MalformedRecord("stored server is not a JSON object");
        co_return std::optional<VpnServerEntity>(VpnServerEntity::fromJson(doc.object()));
    } catch (const Failure& failure) {
        co_return unknown(failure.message());
    } catch (const std::exception& error) {
        co_return unknown(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<Result<bool>> ServersLocalDatasourceImpl::saveConnectedServer(VpnServerEntity server)
{
    try {
        co_await LocalStore::instance().put(kServerKey, QString::fromUtf8(server.toJsonText()));
        co_return true;
    } catch (const Failure& failure) {
        co_return unknown(failure.message());
    } catch (const std::exception& error) {
        co_return unknown(QString::fromUtf8(error.what()));
    }
}
