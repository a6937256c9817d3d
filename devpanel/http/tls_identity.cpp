/*
 * Builds a listener's TLS configuration from two PEM files. The steps run from cheap to specific:
 * TLS support, certificate chain, private key; the first that fails sets the error and ends the
 * load. Loose key permissions and an expired certificate are only logged, and loading goes on.
 */
#include "http/tls_identity.h"

#include "panel_log.h"

#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace {
// Far larger than any certificate chain or key a listener needs.
constexpr qint64 kMaxPemBytes = 1024 * 1024;

std::optional<QByteArray> readPem(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Reading stops at the cap, so a wrong path to something huge cannot fill memory.
    return file.read(kMaxPemBytes);
}
} // namespace

std::optional<QSslConfiguration> loadTlsIdentity(const QString& certificatePath, const QString& keyPath, QString* error)
{
    if (!QSslSocket::supportsSsl()) {
        *error = QStringLiteral("TLS is not available (no TLS backend for Qt)");
        return std::nullopt;
    }
    const auto chainText = readPem(certificatePath, error);
    if (!chainText)
        return std::nullopt;
    // The listener's own certificate first, then any intermediates.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(*chainText, QSsl::Pem);
    // fromData() reports no error of its own; text without a usable certificate just gives an
    // empty list.
    if (chain.isEmpty() || chain.first().isNull()) {
        *error = QStringLiteral("%1 holds no PEM certificate").arg(certificatePath);
        return std::nullopt;
    }
    const auto keyText = readPem(keyPath, error);
    if (!keyText)
        return std::nullopt;
    QSslKey key;
    // QSslKey must be told the algorithm and is null when the text does not fit it, so RSA is
    // tried first and then EC.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        key = QSslKey(*keyText, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        *error = QStringLiteral("%1 holds no unencrypted PEM private key (RSA or EC)").arg(keyPath);
        return std::nullopt;
    }
    if (QFile::permissions(keyPath) & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        qCWarning(lcPanel).noquote() << "TLS: the private key" << keyPath << "is readable by others than its owner";
    // Only the listener's own certificate is checked for expiry, not the intermediates.
    if (chain.first().expiryDate() < QDateTime::currentDateTimeUtc())
        qCWarning(lcPanel).noquote() << "TLS: the certificate in" << certificatePath << "has expired";

    // Starting from Qt's default configuration keeps every setting that is not replaced below.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // Callers are not asked for certificates of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}
