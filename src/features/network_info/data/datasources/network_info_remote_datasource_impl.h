#pragma once

#include "features/network_info/data/datasources/network_info_remote_datasource.h"

#include <QString>

// One GET on the lookup service's address (a build setting) through the API client.
class NetworkInfoRemoteDatasourceImpl : public NetworkInfoRemoteDatasource {
public:
    explicit NetworkInfoRemoteDatasourceImpl(QString lookupUrl = defaultLookupUrl());
    QCoro::Task<Result<NetworkInfoEntity>> getNetworkInfo() override;

    static QString defaultLookupUrl();

private:
    QString _lookupUrl;
};
