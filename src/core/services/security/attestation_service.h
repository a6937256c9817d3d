#pragma once

#include "core/services/security/attestation_channel.h"
#include "core/services/security/attestation_settings.h"

#include "build_settings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class LoopbackListener;
class UrlOpener;

// Evidence for account creation that a person (or a genuine app) is behind it, by the
// method the remote configuration names. On the desktop that is the hosted TURNSTILE
// challenge: the page opens in the browser and hands its token back to a loopback
// listener. Keeps no state; never throws and never shows anything.
class AttestationService {
public:
    struct Options {
        Options();
        AttestationSettingsSource settings;          // default: the bootstrap configuration
        UrlOpener* opener = nullptr;                 // null: the application's opener
        std::shared_ptr<AttestationChannel> channel; // default: the desktop's (none)
        std::chrono::milliseconds challengeIdleTimeout = std::chrono::seconds(180);
        // Whether a challenge page may be plain http (development builds only).
        bool plainHttpAllowed = BuildSettings::developmentBuild;
    };

    explicit AttestationService(Options options = Options());

    // The application's own, held by AppServices.
    static AttestationService& instance();

    // The attestation object to send, or nothing when none is required or none could be made.
    QCoro::Task<std::optional<QJsonObject>> obtain();

private:
    QCoro::Task<std::optional<QJsonObject>> _turnstile(std::optional<QString> challengeUrl);
    QCoro::Task<std::optional<QString>> _awaitToken(LoopbackListener& listener, QString expectedState);
    QCoro::Task<std::optional<QJsonObject>> _playIntegrity();
    QCoro::Task<std::optional<QJsonObject>> _appAttest();
    QCoro::Task<QString> _nonce();
    static QString _randomState();
    UrlOpener& _opener() const;

    Options _options;
};
