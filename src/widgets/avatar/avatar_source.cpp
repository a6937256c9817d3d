/*
 * Turns a profile's picture address, name and e-mail into what an avatar can show. A setter
 * ignores an unchanged value, else stores it and emits the one signal that all the properties
 * share; the initials are worked out afresh on each read.
 */
#include "widgets/avatar/avatar_source.h"

#include "core/utils/external_links.h"
#include "core/utils/logging.h"

#include <QRegularExpression>

void AvatarSource::setUrl(const QString& url)
{
    if (url == _url)
        return;
    _url = url;
    // Updated before the signal, so that a handler reads an address and a picture that belong
    // together.
    _imageUrl = safeImageUrl(url);
    if (_imageUrl.isEmpty() && !url.trimmed().isEmpty())
        qCWarning(lcUi) << "Avatar: ignored a picture address that is not https";
    emit changed();
}

void AvatarSource::setName(const QString& name)
{
    if (name == _name)
        return;
    _name = name;
    emit changed();
}

void AvatarSource::setEmail(const QString& email)
{
    if (email == _email)
        return;
    _email = email;
    emit changed();
}

QUrl AvatarSource::safeImageUrl(const QString& url)
{
    // The policy of links that leave the app, without its development exception.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    return ExternalLinks::isAllowed(parsed, false) ? parsed : QUrl();
}

QString AvatarSource::initialsFor(const QString& name, const QString& email)
{
    static const QRegularExpression separators(QStringLiteral("[\\s@._-]+"));
    const QString source = (name.trimmed().isEmpty() ? email : name).trimmed();
    // Dropping empty pieces keeps the lookup of character 0 below valid. "blue-green team" gives
    // three pieces and so "BG"; a name made only of separators gives "?", even when there is an
    // e-mail.
    const QStringList pieces = source.split(separators, Qt::SkipEmptyParts);
    // The first character of a piece is its first code point (a surrogate pair stays whole).
    const auto first = [](const QString& piece) {
        return piece.left(piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1);
    };
    if (pieces.isEmpty())
        return QStringLiteral("?");
    if (pieces.size() == 1)
        return first(pieces.at(0)).toUpper();
    return (first(pieces.at(0)) + first(pieces.at(1))).toUpper();
}
