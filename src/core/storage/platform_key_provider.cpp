/*
 * Answers each request for the store key from the first place that fits: an existing key file,
 * then the credential store, then the key file again.
 */
#include "core/storage/platform_key_provider.h"

#include "core/error/failure.h"
#include "core/utils/logging.h"

QCoro::Task<QByteArray> PlatformKeyProvider::key()
{
    if (_keyFile.exists()) {
        qCInfo(lcStore).noquote() << "Store: using the user-only key file" << _keyFile.path();
        co_return co_await _keyFile.key();
    }
    std::optional<Failure> unavailable;
    try {
        co_return co_await _credentialStore->key();
    } catch (const Failure& failure) {
        // C++ forbids co_await inside a handler, so the fallback waits until after it.
        unavailable = failure;
    }
    qCWarning(lcStore).noquote() << "Store: no credential store available (" + unavailable->message()
            + "); keeping the store key in the user-only key file"
                                 << _keyFile.path();
    co_return co_await _keyFile.key();
}
