#pragma once

#include "core/storage/secret_key_provider.h"

#include <QString>

// The store key in a file that only the user may read (mode 0600), for machines without
// a credential store.
class KeyFileKeyProvider final : public SecretKeyProvider {
public:
    explicit KeyFileKeyProvider(QString path) : _path(std::move(path)) {}

    QCoro::Task<QByteArray> key() override;
    bool exists() const;
    const QString& path() const { return _path; }

private:
    QByteArray readOrCreate();
    QString _path;
};
