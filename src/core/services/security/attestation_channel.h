#pragma once

#include <QCoroTask>
#include <QString>

// The platform's app-integrity services ("tessaro/attestation"): given a nonce, they return
// an integrity token (and, for app attest, a key id) or fail by throwing. Only the mobile
// platforms have them.
class AttestationChannel {
public:
    struct AppAttestToken {
        QString token;
        QString keyId;
    };

    virtual ~AttestationChannel() = default;
    virtual QCoro::Task<QString> playIntegrity(QString nonce) = 0;
    virtual QCoro::Task<AppAttestToken> appAttest(QString nonce) = 0;
};

// The desktop has neither service: both methods fail.
class DesktopAttestationChannel final : public AttestationChannel {
public:
    QCoro::Task<QString> playIntegrity(QString nonce) override;
    QCoro::Task<AppAttestToken> appAttest(QString nonce) override;
};
