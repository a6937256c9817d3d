#include "features/network_info/data/datasources/network_info_remote_datasource_impl.h"

#include "build_settings.h"
#include "config/service_locator.h"
#include "core/helpers/json_read.h"
#include "core/network/api_client.h"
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

NetworkInfoRemoteDatasourceImpl::NetworkInfoRemoteDatasourceImpl(QString lookupUrl) : _lookupUrl(std::move(lookupUrl)) {}

QString NetworkInfoRemoteDatasourceImpl::defaultLookupUrl()
{
    // Whole-app tests point the lookup at their own reference server's stand-in.
    if constexpr (BuildSettings::testBridge) {
        if (const QString url = qEnvironmentVariable("TESSARO_TEST_IP_LOOKUP_URL"); !url.isEmpty())
            return url;
    }
    return QString::fromUtf8(BuildSettings::ipLookupUrl);
}

QCoro::Task<Result<NetworkInfoEntity>> NetworkInfoRemoteDatasourceImpl::getNetworkInfo()
{
    try {
        const ApiAnswer answer = co_await sl.get<ApiClient>().get(_lookupUrl);
        QJsonValue body = answer.data;
        // Some services label their JSON as plain text.
        if (body.isString()) {
            const QJsonDocument doc = QJsonDocument::fromJson(body.toString().toUtf8());
            if (doc.isObject())
                body = doc.object();
        }
        if (!body.isObject())
            throw MalformedRecord("network info: the answer is not a JSON object");
        co_return NetworkInfoModel::fromJson(body.toObject()).toEntity();
    } catch (const Failure& failure) {
        co_return unknown(failure.message());
    } catch (const std::exception& error) {
        co_return unknown(QString::fromUtf8(error.what()));
    }
}
