/*
 * Keeps API requests and the stored session in step. onRequest() adds the bearer token,
 * onResponse() passes a new expiry to SessionStore, and onError() clears the session or marks the
 * e-mail unverified. All three leave requests to absolute addresses alone. The changes made in
 * onError() are handed to startDetached(), with a message for the log should they fail.
 */
#include "core/network/interceptor/auth_interceptor.h"

#include "core/async/detached.h"
#include "core/network/api_client.h"
#include "core/network/json_text.h"
#include "core/services/auth/session_store.h"
#include "core/utils/logging.h"

#include <QDateTime>
#include <QJsonObject>

#include <array>

namespace {
// Matched as plain prefixes, so longer paths that begin with one of these are public too. A new
// entry must not be the beginning of a path that needs the token.
constexpr std::array publicPrefixes = {
    QLatin1String("/api/v1/bootstrap"),           QLatin1String("/api/v1/auth/register"),
    QLatin1String("/api/v1/auth/login"),          QLatin1String("/api/v1/auth/social"),
    QLatin1String("/api/v1/auth/attest/nonce"),   QLatin1String("/api/v1/auth/password/forgot"),
    QLatin1String("/api/v1/auth/password/reset"),
};

QString errorCode(const TransportError& error)
{
    if (!error.answer || !error.answer->data.isObject())
        return {};
    const QJsonValue code = error.answer->data.toObject().value(QLatin1String("code"));
    // A missing or null code becomes an empty string, which matches none of the codes tested in
    // onError().
    return code.isUndefined() || code.isNull() ? QString() : jsonText(code);
}
} // namespace

bool AuthInterceptor::_needsAuth(const QString& path)
{
    if (ApiClient::isAbsoluteAddress(path))
        return false;
    return std::none_of(publicPrefixes.cbegin(), publicPrefixes.cend(),
                        [&](QLatin1String prefix) { return path.startsWith(prefix); });
}

void AuthInterceptor::onRequest(ApiRequest& request)
{
    if (!_needsAuth(request.path))
        return;
    const std::optional<QString> token = SessionStore::instance().token();
    // Without a token the request still goes out, just without the header. set() replaces an
    // Authorization header that the request already carries.
    if (token && !token->isEmpty())
        request.headers.set("Authorization", "Bearer " + token->toUtf8());
}

void AuthInterceptor::onResponse(const ApiRequest& request, const ApiAnswer& answer)
{
    // Only the API itself manages the session: an outside service's headers are ignored.
    if (ApiClient::isAbsoluteAddress(request.path))
        return;
    const QByteArray value = answer.headers.value("X-Token-Expires-At").trimmed();
    if (value.isEmpty())
        return;
    // Text that is not an ISO date gives an invalid value, and the stored expiry is then left as
    // it was.
    const QDateTime expiresAt = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
    if (!expiresAt.isValid()) {
        qCWarning(lcAuth) << "Auth: ignoring an unreadable token expiry header";
        return;
    }
    SessionStore::instance().touchExpiry(expiresAt);
}

void AuthInterceptor::onError(const ApiRequest& request, const TransportError& error)
{
    if (!error.answer || ApiClient::isAbsoluteAddress(request.path))
        return;
    const int status = error.answer->statusCode;
    const QString code = errorCode(error);
    // A 401 from a public path such as the login says nothing about the stored session, as no
    // token was attached, so it must not clear it. A 403 ends the session only with the suspension
    // code.
    if ((status == 401 || (status == 403 && code == QLatin1String("ACCOUNT_SUSPENDED"))) && _needsAuth(request.path)) {
        qCInfo(lcAuth).noquote() << QStringLiteral("Auth: the API ended the session (status %1%2)")
                                        .arg(status)
                                        .arg(code.isEmpty() ? QString() : u' ' + code);
        startDetached(SessionStore::instance().clear(), lcAuth(), "Auth: clearing the session failed");
    }
    // Tested apart from _needsAuth(), so an answer from a public path can set the flag too.
    if (status == 403 && code == QLatin1String("EMAIL_NOT_VERIFIED"))
        startDetached(SessionStore::instance().setEmailVerified(false), lcAuth(),
                      "Auth: marking the e-mail unverified failed");
}
