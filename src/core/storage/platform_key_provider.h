#pragma once

#include "core/storage/key_file_key_provider.h"
#include "core/storage/secret_key_provider.h"

#include <memory>

// The store key where the platform keeps credentials, or in a user-only key file where it
// has no credential store (a headless machine). Once a key file exists it stays the key's
// home, so that values sealed with it remain readable.
class PlatformKeyProvider final : public SecretKeyProvider {
public:
    PlatformKeyProvider(std::unique_ptr<SecretKeyProvider> credentialStore, QString keyFilePath)
        : _credentialStore(std::move(credentialStore)), _keyFile(std::move(keyFilePath))
    {
    }

    QCoro::Task<QByteArray> key() override;

private:
    std::unique_ptr<SecretKeyProvider> _credentialStore;
    KeyFileKeyProvider _keyFile;
};
