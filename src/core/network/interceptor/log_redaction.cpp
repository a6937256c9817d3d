/*
 * Masks credentials in whatever is about to be logged. Each redact() overload changes a copy and
 * returns it, leaving the request or answer itself untouched. isSecretName() decides for JSON
 * members, query parameters and free text alike, so a name added there takes effect in all of
 * them; headers have their own list in isSecretHeader().
 */
#include "core/network/interceptor/log_redaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace LogRedaction {

namespace {
// Folds spellings together: "id_token", "ID-Token" and "idToken" all become "idtoken".
QString normalised(QStringView name)
{
    QString result;
    result.reserve(name.size());
    for (QChar c : name)
        if (c != u'_' && c != u'-' && c != u'.')
            result.append(c.toLower());
    return result;
}

QString maskText()
{
    return QString::fromLatin1(mask);
}
} // namespace

bool isSecretName(QStringView name)
{
    // The names compared below must be written in this folded form, or they would never match.
    // Endings catch whole families: "refresh_token" counts, "token_type" does not.
    const QString n = normalised(name);
    // `code` is the e-mail verification code and the OAuth authorization code; `state` and
    // `code_verifier` would let a reader of the log finish someone else's sign-in. The
    // API's error codes share the name and are masked with them: a failure's code still
    // reaches the log through the failure's own description.
    return n == QLatin1String("config") || n == QLatin1String("code") || n == QLatin1String("codeverifier")
        || n == QLatin1String("state") || n.endsWith(QLatin1String("token")) || n.endsWith(QLatin1String("password"))
        || n.endsWith(QLatin1String("secret")) || n.endsWith(QLatin1String("privatekey"));
}

bool isSecretHeader(QByteArrayView name)
{
    for (const char* secret : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"})
        if (name.compare(QByteArrayView(secret), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QJsonValue redact(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // A secret name masks its whole value, even an object or array; other values are searched
        // further down.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isSecretName(it.key()) ? QJsonValue(maskText()) : redact(it.value());
        return object;
    }
    // Elements have no names of their own, so only members of objects inside the array can be
    // masked.
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redact(*it);
        return array;
    }
    return value;
}

HttpHeaders redact(const HttpHeaders& headers)
{
    QList<HttpHeaders::Entry> entries = headers.entries();
    // Works on the plain list because set() would fold repeated headers, such as several
    // Set-Cookie lines, into one.
    for (auto& [name, value] : entries)
        if (isSecretHeader(name))
            value = mask;
    return HttpHeaders(std::move(entries));
}

QueryParameters redact(const QueryParameters& parameters)
{
    QueryParameters result = parameters;
    for (auto& [name, value] : result)
        if (isSecretName(name))
            value = maskText();
    return result;
}

QUrl redact(const QUrl& url)
{
    QUrl result = url;
    if (!result.password().isEmpty())
        result.setPassword(maskText());
    if (result.hasQuery()) {
        QUrlQuery query(result);
        QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
        bool changed = false;
        for (auto& [name, value] : items) {
            // The name is decoded for the test only, so "id%5Ftoken" is recognised while the other
            // items keep their encoded form.
            if (isSecretName(QUrl::fromPercentEncoding(name.toUtf8()))) {
                value = maskText();
                changed = true;
            }
        }
        // Without a masked item the query keeps its exact original text.
        if (changed) {
            query.setQueryItems(items);
            result.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        }
    }
    // The fragment is dropped whole, as some OAuth sign-in answers carry tokens there.
    if (result.hasFragment())
        result.setFragment(QString());
    return result;
}

QString redactText(const QString& text)
{
    // name=value pairs (forms, queries) and "name": "value" members of broken JSON.
    static const QRegularExpression pair(QStringLiteral(R"re(([A-Za-z0-9_.\-]+)=([^&\s"']*))re"));
    // The closing quote is optional so that a value cut off in the middle, as in "password": "ab,
    // is still matched up to the end.
    static const QRegularExpression member(
        QStringLiteral(R"re("([A-Za-z0-9_.\-]+)"\s*:\s*("(?:[^"\\]|\\.)*"?|[^,}\]\s]*))re"));
    QString result = text;
    // The second pattern runs on the result of the first, so a text mixing both forms is masked in
    // both.
    for (const QRegularExpression* pattern : {&pair, &member}) {
        QString out;
        qsizetype from = 0;
        auto matches = pattern->globalMatch(result);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            if (!isSecretName(QUrl::fromPercentEncoding(m.captured(1).toUtf8())))
                continue;
            // Copies everything since the last masked value, including names that were passed
            // over. In "a=1&password=x" the value starts at 13, so "a=1&password=" is copied, the
            // mask follows and `from` becomes 14.
            out += QStringView(result).mid(from, m.capturedStart(2) - from);
            out += pattern == &member ? u'"' + maskText() + u'"' : maskText();
            from = m.capturedEnd(2);
        }
        // A value always has a name before it, so `from` is above zero exactly when something was
        // masked.
        if (from > 0) {
            out += QStringView(result).mid(from);
            result = out;
        }
    }
    return result;
}

} // namespace LogRedaction
