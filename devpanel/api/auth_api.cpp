/*
 * Signs people up, in and out, and handles e-mail codes, reset links and attestation nonces. Work
 * that needs a password hash returns a QFuture: the request is checked first, the hash runs
 * through _hashing, and a continuation then writes the result and builds the reply. Time passes
 * between the two halves, so the continuations ask the account store again instead of relying on
 * what the first half saw. Sign-up, login and social sign-in all end in sessionReply, which opens
 * the session.
 */
#include "api/panel_api.h"

#include "auth/device_payload.h"
#include "auth/token_vault.h"
#include "panel_log.h"

#include <QRegularExpression>

namespace {
// 300,000 ms. The vault entry and the expiresAt told to the client both use it, so the two agree.
constexpr qint64 kNonceLifetimeMs = 5 * 60'000;

// The device member of a sign-in body: absent is fine, a wrong one is a field error.
std::optional<QJsonObject> readDeviceMember(JsonBody& body)
{
    const auto device = body.objectMember(QStringLiteral("device"), false);
    if (device) {
        QString error;
        // Parsed here for its errors alone. The payload is dropped, and sessionReply parses the
        // same object again when it registers the device.
        if (!readDevicePayload(*device, &error))
            body.fail(QStringLiteral("device"), error);
    }
    return device;
}

// Rounds up, so that a client which waits the stated time does not return too early: 1 ms and 1000
// ms give "1", 1001 ms gives "2".
QString secondsText(qint64 ms)
{
    return QString::number((ms + 999) / 1000);
}
} // namespace

// The checks run in a deliberate order: fields, blocked domains, attestation, address taken, and
// the costly hash last. checkAttestation takes the token out of the vault, so a mistyped field or
// a blocked domain is reported before that happens.
QFuture<Reply> PanelApi::registerAccount(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"email", "password", "name", "device", "attestation"});
    const auto email = body.text("email", true, 254);
    const auto password = body.text("password", true, 256);
    const auto name = body.text("name", false, 100);
    const auto device = readDeviceMember(body);
    const auto attestation = body.objectMember("attestation", false);
    if (email && !isEmailAddress(email->trimmed()))
        body.fail("email", QStringLiteral("Enter a valid e-mail address."));
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (password && password->size() < 8)
        body.fail("password", QStringLiteral("The password must be at least 8 characters long."));
    if (!body.ok())
        return QtFuture::makeReadyFuture(body.failure());

    const QString address = email->trimmed();
    const QString domain = emailDomain(address);
    for (const QString& blocked : _rules.blockedDomains) {
        // Matches the domain and its subdomains. With "mail.test" blocked, "a.mail.test" is
        // refused, while "mymail.test" passes because of the added dot. emailDomain returns lower
        // case, so the entries in blockedDomains have to be lower case as well.
        if (domain == blocked || domain.endsWith(u'.' + blocked)) {
            const QString message = QStringLiteral("Addresses at %1 cannot be used to sign up.").arg(domain);
            return QtFuture::makeReadyFuture(
                Reply::error(422, QStringLiteral("EMAIL_DOMAIN_BLOCKED"), message, {{"email", {message}}}));
        }
    }
    if (auto refused = checkAttestation(attestation))
        return QtFuture::makeReadyFuture(*refused);
    // Spares the hash when the address is already known to be taken.
    if (_accounts.userByEmail(address))
        return QtFuture::makeReadyFuture(emailTaken());
    const QString displayName = name.value_or(QString()).trimmed();
    // The lambda keeps copies, because it runs after this function has returned and its locals are
    // gone.
    return withPasswordHash(*password, busyReply(), [this, address, displayName, device](const QString& hash) {
        // Another sign-up for the address may have finished while this one was hashed.
        if (_accounts.userByEmail(address))
            return emailTaken();
        // The false marks the address as unconfirmed; verifyCode, a reset link or a social sign-in
        // changes that later.
        const User user = _accounts.createUser(address, displayName, hash, false, now());
        sendVerificationCode(user);
        qCInfo(lcPanel).noquote() << "Auth: account" << user.id << "created";
        return sessionReply(user, device, 201);
    });
}

// Shared by the checks before and after hashing, so both give the same 409.
Reply PanelApi::emailTaken()
{
    const QString message = QStringLiteral("An account with this e-mail address already exists.");
    return Reply::error(409, QStringLiteral("EMAIL_TAKEN"), message, {{"email", {message}}});
}

Reply PanelApi::busyReply()
{
    Reply busy =
        Reply::error(429, QStringLiteral("RATE_LIMITED"), QStringLiteral("The server is busy. Try again in a second."));
    busy.header("Retry-After", "1");
    return busy;
}

// Hashes the password through _hashing and hands the hash to finish, whose Reply completes the
// future. When tryRun does not accept the job, finish is not run and busy is returned at once. The
// job copies the password and the cost instead of holding this, so it reads no member while it
// runs.
QFuture<Reply> PanelApi::withPasswordHash(const QString& password, Reply busy,
                                          std::function<Reply(const QString&)> finish)
{
    auto hashed = _hashing.tryRun(
        [password, cost = _rules.hashCost] { return Credentials::hashPassword(password, cost); }, std::move(finish));
    if (hashed)
        return *hashed;
    return QtFuture::makeReadyFuture(std::move(busy));
}

// An attempt must be let in by two counters before the password is checked. admit returns 0 to let
// it in, or the milliseconds to wait. The order is count, check, then take back or clear, and each
// way out must leave both counters right.
QFuture<Reply> PanelApi::login(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"email", "password", "device"});
    const auto email = body.text("email", true, 254);
    const auto password = body.text("password", true, 256);
    const auto device = readDeviceMember(body);
    if (!body.ok())
        return QtFuture::makeReadyFuture(body.failure());

    // This key counts one address from one remote host. The other counter uses the address alone,
    // so attempts spread over many hosts still add up there.
    const QString address = email->trimmed();
    const QString callerKey = address + u'\n' + call.request.remoteAddress().toString();
    // Counted now, before the check, so that parallel wrong attempts cannot outrun the limit.
    qint64 wait = _callerThrottle.admit(callerKey);
    if (!wait) {
        wait = _accountThrottle.admit(address);
        // The account counter refused, so no password will be checked and the caller's count gets
        // this attempt back.
        if (wait)
            _callerThrottle.giveBack(callerKey);
    }
    if (wait) {
        Reply reply = Reply::error(
            429, QStringLiteral("RATE_LIMITED"),
            QStringLiteral("Too many failed sign-in attempts. Try again in %1 seconds.").arg(secondsText(wait)));
        reply.header("Retry-After", secondsText(wait).toLatin1());
        return QtFuture::makeReadyFuture(reply);
    }
    const auto user = _accounts.userByEmail(address);
    // The hash is empty for an unknown address and also for an account made by social sign-in that
    // has no password yet. Both take the path below that ends in false.
    const QString hash = user ? user->passwordHash : QString();
    auto verified = _hashing.tryRun(
        [hash, password = *password, cost = _rules.hashCost] {
            if (hash.isEmpty()) {
                // As long as a real check, so that timing does not tell which addresses exist.
                Credentials::verifyAgainstNothing(password, cost);
                return false;
            }
            return Credentials::verifyPassword(hash, password);
        },
        [this, address, callerKey, device](bool valid) { return finishLogin(address, callerKey, device, valid); });
    if (verified)
        return *verified;
    // No password was checked, so the attempt is taken back from both counters.
    _callerThrottle.giveBack(callerKey);
    _accountThrottle.giveBack(address);
    return QtFuture::makeReadyFuture(busyReply());
}

Reply PanelApi::finishLogin(const QString& address, const QString& callerKey, const std::optional<QJsonObject>& device,
                            bool valid)
{
    // Read again, because the account may have been changed or deleted while the password was
    // being checked.
    const auto user = _accounts.userByEmail(address);
    // A failure stays counted from its arrival.
    if (!valid || !user)
        return Reply::error(401, QStringLiteral("INVALID_CREDENTIALS"),
                            QStringLiteral("The e-mail address or password is incorrect."));
    // A success wipes the count of this caller but takes just this one attempt off the account's
    // count, so failures from other hosts still stand.
    _callerThrottle.clear(callerKey);
    _accountThrottle.giveBack(address);
    // Asked after the password, so that a wrong password gets the plain 401 for a suspended
    // account too.
    if (user->suspended)
        return Reply::error(403, QStringLiteral("ACCOUNT_SUSPENDED"),
                            QStringLiteral("This account has been suspended."));
    return sessionReply(*user, device, 200);
}

Reply PanelApi::social(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"provider", "idToken", "name", "device", "attestation"});
    const auto provider = body.text("provider", true, 32);
    const auto idToken = body.text("idToken", true, 4096);
    const auto name = body.text("name", false, 100);
    const auto device = readDeviceMember(body);
    const auto attestation = body.objectMember("attestation", false);
    if (provider && *provider != u"FIREBASE")
        body.fail("provider", QStringLiteral("Only FIREBASE sign-in is offered."));
    if (!body.ok())
        return body.failure();
    // As in registerAccount, field errors come first, so that a malformed body does not use up an
    // attestation token.
    if (auto refused = checkAttestation(attestation))
        return *refused;
    const auto identity = _vault.peek(QStringLiteral("firebase-id"), *idToken);
    if (!identity)
        return Reply::error(401, QStringLiteral("INVALID_TOKEN"),
                            QStringLiteral("The sign-in could not be confirmed. Please try again."));
    const QString email = identity->value("email").toString();
    auto user = _accounts.userByEmail(email);
    if (!user) {
        // A name in the request wins over the one in the identity, even when it is an empty
        // string. The account is created with an empty password hash, so login answers 401 until a
        // reset link sets a password.
        const QString displayName = name.value_or(identity->value("name").toString()).trimmed();
        // The identity provider has confirmed the address.
        user = _accounts.createUser(email, displayName, {}, true, now());
        qCInfo(lcPanel).noquote() << "Auth: account" << user->id << "created through social sign-in";
    } else if (user->suspended) {
        return Reply::error(403, QStringLiteral("ACCOUNT_SUSPENDED"),
                            QStringLiteral("This account has been suspended."));
    } else if (!user->emailVerified) {
        // The sign-in confirms an address that was still open. The local copy is changed too,
        // because sessionReply sends it to the client.
        _accounts.setEmailVerified(user->id, true);
        user->emailVerified = true;
    }
    return sessionReply(*user, device, 200);
}

Reply PanelApi::resendCode(const Call& call, const Caller& caller)
{
    // The empty list accepts no members.
    JsonBody body = JsonBody::parse(call.request.body(), {});
    if (!body.ok())
        return body.failure();
    if (caller.user.emailVerified)
        return Reply::data(QJsonObject{{"emailVerified", true}});
    const qint64 at = now();
    if (const auto previous = _accounts.emailCode(caller.user.id)) {
        // With sentAt at 10,000, a cooldown of 60,000 and the clock at 30,000, wait is 40,000 ms
        // and the reply says 40 seconds. Zero or less means the cooldown is over.
        const qint64 wait = previous->sentAt + _rules.resendCooldownMs - at;
        if (wait > 0) {
            Reply reply = Reply::error(
                429, QStringLiteral("RATE_LIMITED"),
                QStringLiteral("Please wait %1 seconds before asking for a new code.").arg(secondsText(wait)));
            reply.header("Retry-After", secondsText(wait).toLatin1());
            return reply;
        }
    }
    sendVerificationCode(caller.user);
    // codeLength has to agree with the pattern in verifyCode and with what sixDigitCode returns.
    return Reply::data(QJsonObject{
        {"emailVerified", false},
        {"expiresAt", isoTime(at + _rules.codeLifetimeMs)},
        {"resendInSeconds", double(_rules.resendCooldownMs / 1000)},
        {"codeLength", 6},
    });
}

Reply PanelApi::verifyCode(const Call& call, const Caller& caller)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    JsonBody body = JsonBody::parse(call.request.body(), {"code"});
    const auto code = body.text("code", true, 32);
    if (code && !sixDigits.match(code->trimmed()).hasMatch())
        body.fail("code", QStringLiteral("Enter the 6-digit code from the e-mail."));
    if (!body.ok())
        return body.failure();
    // A confirmed address succeeds whatever the code, so repeating a request that already worked
    // does no harm.
    if (caller.user.emailVerified)
        return Reply::data(caller.user.toJson());
    const auto stored = _accounts.emailCode(caller.user.id);
    // A missing code and an old one give the same answer. A code whose expiresAt equals the
    // current time has already expired.
    if (!stored || stored->expiresAt <= now())
        return Reply::error(422, QStringLiteral("CODE_EXPIRED"),
                            QStringLiteral("This code has expired. Ask for a new one."),
                            {{"code", {QStringLiteral("This code has expired. Ask for a new one.")}}});
    // Tested before the comparison, so once the limit is reached even the right code is refused.
    // With codeAttempts at 5, five wrong codes are counted and the sixth try gets the 429.
    if (stored->attempts >= _rules.codeAttempts)
        return Reply::error(429, QStringLiteral("RATE_LIMITED"),
                            QStringLiteral("Too many wrong codes. Ask for a new one."));
    // Must be built exactly as in sendVerificationCode: account 42 with code 012345 digests
    // "42:012345". Changing one side alone would make each code fail.
    const QByteArray given = Credentials::digest(QString::number(caller.user.id) + u':' + code->trimmed());
    if (!Credentials::sameBytes(given, stored->codeHash)) {
        _accounts.countCodeAttempt(caller.user.id);
        return Reply::validation(
            {{"code", {QStringLiteral("That code is not right. Check the e-mail and try again.")}}});
    }
    _accounts.setEmailVerified(caller.user.id, true);
    _accounts.deleteEmailCode(caller.user.id);
    // caller.user was loaded before the change, so the reply uses a copy with the new flag.
    User user = caller.user;
    user.emailVerified = true;
    return Reply::data(user.toJson());
}

Reply PanelApi::forgotPassword(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"email"});
    const auto email = body.text("email", true, 254);
    if (email && !isEmailAddress(email->trimmed()))
        body.fail("email", QStringLiteral("Enter a valid e-mail address."));
    if (!body.ok())
        return body.failure();
    // The answer is the same whether or not the address has an account.
    const Reply sent = Reply::data(QJsonObject{{"sent", true}});
    const auto user = _accounts.userByEmail(email->trimmed());
    if (!user || user->suspended)
        return sent;
    const qint64 at = now();
    const auto last = _accounts.lastResetSentAt(user->id);
    // Inside the cooldown no second mail is recorded, and the caller is not told.
    if (last && at - *last < _rules.resendCooldownMs)
        return sent;
    const QString token = Credentials::randomToken(32);
    // The store gets the digest and the mail gets the token itself. useResetLink digests the token
    // that comes back in order to find the entry.
    _accounts.storeReset(Credentials::digest(token), user->id, at, at + _rules.resetLifetimeMs);
    _accounts.recordMail(user->email, QStringLiteral("reset"), {},
                         _rules.publicUrl + QStringLiteral("/reset-password?token=") + token, at);
    return sent;
}

QFuture<Reply> PanelApi::resetPassword(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"token", "password"});
    const auto token = body.text("token", true, 200);
    const auto password = body.text("password", true, 256);
    if (password && password->size() < 8)
        body.fail("password", QStringLiteral("The password must be at least 8 characters long."));
    if (!body.ok())
        return QtFuture::makeReadyFuture(body.failure());
    return withPasswordHash(*password, busyReply(), [this, token = *token](const QString& hash) {
        // A value here is the text of a problem; nullopt means the password was changed.
        if (const auto problem = useResetLink(token, hash))
            return Reply::validation({{"token", {*problem}}});
        return Reply::data(QJsonObject{{"reset", true}});
    });
}

// The link is checked after hashing, so that of two uses racing only one wins.
std::optional<QString> PanelApi::useResetLink(const QString& token, const QString& passwordHash)
{
    // takeReset is the step that decides the race, so it must come before any change to the
    // account. A link that is unknown, used or too old yields no user id.
    const auto userId = _accounts.takeReset(Credentials::digest(token), now());
    if (!userId)
        return QStringLiteral("This reset link is not valid or has expired.");
    _accounts.setPasswordHash(*userId, passwordHash);
    // The link came by e-mail, so the address is confirmed; every old session ends.
    _accounts.setEmailVerified(*userId, true);
    endSessions(_accounts.sessionIds(*userId));
    qCInfo(lcPanel).noquote() << "Auth: password of account" << *userId << "reset";
    return std::nullopt;
}

Reply PanelApi::attestNonce(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"platform"});
    const auto platform = body.text("platform", false, 32);
    if (!body.ok())
        return body.failure();
    // checkAttestation takes this nonce back for the methods other than TURNSTILE. A platform that
    // was left out is kept as an empty string.
    const QString nonce = _vault.issue(QStringLiteral("nonce"), QJsonObject{{"platform", platform.value_or(QString())}},
                                       kNonceLifetimeMs);
    return Reply::data(QJsonObject{{"nonce", nonce}, {"expiresAt", isoTime(now() + kNonceLifetimeMs)}});
}

Reply PanelApi::endSession(const Call&, const Caller& caller)
{
    // Goes through endSessions so that the session's tunnel is released as well.
    endSessions({caller.session.id});
    return Reply::data(QJsonObject{{"signedOut", 1}});
}

Reply PanelApi::endAllSessions(const Call&, const Caller& caller)
{
    // Taken before the sessions end, because the reply needs their number. The calling session is
    // among them.
    const QList<qint64> sessions = _accounts.sessionIds(caller.user.id);
    endSessions(sessions);
    return Reply::data(QJsonObject{{"signedOut", int(sessions.size())}});
}
