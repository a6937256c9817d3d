/*
 * Serves the browser side of two flows, the human check at sign-up and the password reset. In
 * both, a page puts the request's values in hidden fields and its form posts them back, so these
 * handlers keep nothing between the two steps. The challenge ends by redirecting to the app with a
 * token from the vault; the reset ends by hashing the new password and using up the link.
 */
#include "api/panel_api.h"

#include "auth/token_vault.h"
#include "http/loopback_redirect.h"

namespace {
constexpr qint64 kChallengeLifetimeMs = 5 * 60'000;

// Escapes the value, quotes included, so it cannot end the attribute early. The name goes in as it
// is and has to be a literal that needs no escaping.
QString hidden(const QString& name, const QString& value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(name, value.toHtmlEscaped());
}

Reply badPage(const QString& message)
{
    return Reply::html(panelPage(QStringLiteral("Tessaro"),
                                 QStringLiteral("<h2>Something is wrong</h2><p>%1</p>").arg(message.toHtmlEscaped())),
                       400);
}

// The redirect and state of a challenge, or the page that explains what is wrong.
std::optional<Reply> checkChallenge(const QString& redirect, const QString& state)
{
    if (!isLoopbackRedirect(QUrl(redirect)))
        return badPage(QStringLiteral("The verification can only return to the Tessaro app on this computer."));
    if (state.isEmpty() || state.size() > 256)
        return badPage(QStringLiteral("The verification request is incomplete."));
    return std::nullopt;
}
} // namespace

Reply PanelApi::challengePage(const Call& call)
{
    const QUrlQuery query = call.request.query();
    const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (auto bad = checkChallenge(redirect, state))
        return *bad;
    return Reply::html(panelPage(
        QStringLiteral("Tessaro verification"),
        QStringLiteral(
            "<h2>Are you human?</h2><p>Confirm to finish creating your Tessaro account.</p>"
            "<form method=\"post\" action=\"/challenge\">%1%2<button type=\"submit\">I am human</button></form>")
            .arg(hidden(QStringLiteral("redirect_uri"), redirect), hidden(QStringLiteral("state"), state))));
}

Reply PanelApi::challengeAnswer(const Call& call)
{
    const QUrlQuery fields = formFields(call.request.body().left(16 * 1024));
    const QString redirect = formValue(fields, QStringLiteral("redirect_uri"));
    const QString state = formValue(fields, QStringLiteral("state"));
    // The posted fields need not match what `challengePage` rendered, so both are checked again
    // before a token is issued.
    if (auto bad = checkChallenge(redirect, state))
        return *bad;
    const QString token = _vault.issue(QStringLiteral("turnstile"), {}, kChallengeLifetimeMs);
    return Reply::redirect(withQueryItems(QUrl(redirect), {{"state", state}, {"token", token}}).toEncoded());
}

Reply PanelApi::resetPage(const Call& call)
{
    // The token is tested for length alone. An expired or used link still shows the form and is
    // refused in `resetForm`, once `useResetLink` looks it up.
    const QString token = call.request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty() || token.size() > 200)
        return badPage(QStringLiteral("This reset link is not complete."));
    return Reply::html(
        panelPage(QStringLiteral("Reset your Tessaro password"),
                  QStringLiteral("<h2>Choose a new password</h2><form method=\"post\" action=\"/reset-password\">%1"
                                 "<label for=\"password\">New password (at least 8 characters)</label>"
                                 "<input id=\"password\" name=\"password\" type=\"password\" minlength=\"8\" required>"
                                 "<button type=\"submit\">Save password</button></form>")
                      .arg(hidden(QStringLiteral("token"), token))));
}

QFuture<Reply> PanelApi::resetForm(const Call& call)
{
    const QUrlQuery fields = formFields(call.request.body().left(16 * 1024));
    const QString token = formValue(fields, QStringLiteral("token"));
    const QString password = formValue(fields, QStringLiteral("password"));
    // The form's `minlength` binds only browsers that honour it, so the length is tested here too.
    // `size()` counts UTF-16 units: an emoji outside the basic plane counts as 2.
    if (password.size() < 8)
        return QtFuture::makeReadyFuture(badPage(QStringLiteral("The password must be at least 8 characters long.")));
    // The link is used after the hash is ready, so a full pool leaves it unspent for another try.
    // `token` is captured by value because the callback can run after this method has returned.
    return withPasswordHash(
        password, badPage(QStringLiteral("The server is busy. Try again in a second.")),
        [this, token](const QString& hash) {
            if (const auto problem = useResetLink(token, hash))
                return badPage(*problem);
            return Reply::html(panelPage(
                QStringLiteral("Tessaro"),
                QStringLiteral("<h2>Password saved</h2><p>You can close this window and sign in to Tessaro.</p>")));
        });
}
