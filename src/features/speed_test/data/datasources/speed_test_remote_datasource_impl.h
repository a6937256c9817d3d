#pragma once

#include "features/speed_test/data/datasources/speed_test_remote_datasource.h"

#include <QString>

#include <chrono>

// One HEAD to the connectivity-check address (a build setting) through the API client,
// redirects not followed, 3-second time-outs.
class SpeedTestRemoteDatasourceImpl : public SpeedTestRemoteDatasource {
public:
    explicit SpeedTestRemoteDatasourceImpl(QString checkUrl = defaultCheckUrl(),
                                           std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    QCoro::Task<Result<int>> getPing() override;

    static QString defaultCheckUrl();

private:
    QString _checkUrl;
    std::chrono::milliseconds _timeout;
};
