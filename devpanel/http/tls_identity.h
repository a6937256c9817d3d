#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

// The server side of TLS for a listener: the certificate chain and private key from PEM
// files, TLS 1.2 or later. nullopt with `error` set when either file is unusable.
std::optional<QSslConfiguration> loadTlsIdentity(const QString& certificatePath, const QString& keyPath,
                                                 QString* error);
