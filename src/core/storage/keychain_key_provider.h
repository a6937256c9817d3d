#pragma once

#include "core/storage/secret_key_provider.h"

#include <QString>

#include <chrono>

// The store key in the platform's credential store (QtKeychain). Every call is time-limited:
// a credential store that does not answer must not hold up start-up.
class KeychainKeyProvider final : public SecretKeyProvider {
public:
    explicit KeychainKeyProvider(QString service = QStringLiteral("Tessaro"),
                                 QString entry = QStringLiteral("store-key"),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5))
        : _service(std::move(service)), _entry(std::move(entry)), _timeout(timeout)
    {
    }

    QCoro::Task<QByteArray> key() override;

private:
    QString _service;
    QString _entry;
    std::chrono::milliseconds _timeout;
};
