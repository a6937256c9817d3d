#pragma once

#include <QByteArray>
#include <QCoroTask>

// Holds the key that protects the store's protected values at rest. The key is created on
// first use and kept where the implementation keeps it (credential store, key file).
class SecretKeyProvider {
public:
    virtual ~SecretKeyProvider() = default;
    // The key (SealedText::keyBytes long). Throws Failure when the holder is not available.
    virtual QCoro::Task<QByteArray> key() = 0;
};
