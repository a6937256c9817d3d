/*
 * Fails both integrity requests with an error that names the method asked for.
 */
#include "core/services/security/attestation_channel.h"

#include "core/error/failure.h"

namespace {
Failure notOnDesktop(const char* method)
{
    return UnknownFailure(
        QStringLiteral("tessaro/attestation: %1 is not available on the desktop").arg(QLatin1String(method)));
}
} // namespace

QCoro::Task<QString> DesktopAttestationChannel::playIntegrity(QString)
{
    throw notOnDesktop("playIntegrity");
    // Never reached, but it makes this function a coroutine: the exception is then delivered
    // through the task instead of leaving the call itself.
    co_return QString();
}

QCoro::Task<AttestationChannel::AppAttestToken> DesktopAttestationChannel::appAttest(QString)
{
    throw notOnDesktop("appAttest");
    co_return AppAttestToken();
}
