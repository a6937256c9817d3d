/*
 * Fetches the public-address record over HTTP and turns it into an entity. The body passes through
 * three gates: it must be a JSON object, its members must parse into the model, and the model must
 * report success with an address. Failures and standard exceptions thrown on the way are logged
 * and returned as an UnknownFailure, so callers look at the result.
 */
#include "features/network_info/data/datasources/network_info_remote_datasource_impl.h"

#include "build_settings.h"
#include "core/app/service_locator.h"
#include "core/helpers/json_read.h"
#include "core/network/api_client.h"
#include "core/network/outside_service_url.h"
#include "core/utils/logging.h"
#include "features/network_info/data/models/network_info_model.h"

#include <QJsonDocument>

#include <exception>

namespace {
UnknownFailure unknown(const QString& what)
{
    qCWarning(lcApp).noquote() << "Network Info Remote DataSource: " << what;
    return UnknownFailure(what);
}
} // namespace

// The address is fixed at construction; each lookup uses this same one.
NetworkInfoRemoteDatasourceImpl::NetworkInfoRemoteDatasourceImpl(QString lookupUrl) : _lookupUrl(std::move(lookupUrl))
{
}

QString NetworkInfoRemoteDatasourceImpl::defaultLookupUrl()
{
    return outsideServiceUrl(BuildSettings::ipLookupUrl, "TESSARO_TEST_IP_LOOKUP_URL", "ip_lookup");
}

QCoro::Task<Result<NetworkInfoEntity>> NetworkInfoRemoteDatasourceImpl::getNetworkInfo()
{
    try {
        const ApiAnswer answer = co_await sl.get<ApiClient>().get(_lookupUrl);
        QJsonValue body = answer.data;
        // Some services label their JSON as plain text.
        if (body.isString()) {
            // Text that does not hold a JSON object leaves `body` a string, which the object check
            // below then rejects.
            const QJsonDocument doc = QJsonDocument::fromJson(body.toString().toUtf8());
            if (doc.isObject())
                body = doc.object();
        }
        if (!body.isObject())
            throw MalformedRecord("network info: the answer is not a JSON object");
        // Throws when a member has the wrong type, so one bad optional field fails the whole
        // lookup.
        const NetworkInfoModel model = NetworkInfoModel::fromJson(body.toObject());
        // An answer that does not say it succeeded, or names no address, describes nothing:
        // shown as a record it would read as a real, empty connection.
        if (model.status != QLatin1String("success") || !model.query || model.query->isEmpty())
            throw MalformedRecord("network info: the service found no address");
        co_return model.toEntity();
    } catch (const Failure& failure) {
        // Keeps only the message: the kind of the original failure is not passed on to the caller.
        co_return unknown(failure.message());
    } catch (const std::exception& error) {
        co_return unknown(QString::fromUtf8(error.what()));
    }
}
