#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What an avatar shows: the picture when its address is https (a profile record comes
// from the network, so nothing else is ever loaded), else the initials of the name or
// e-mail.
class AvatarSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    // Empty unless `url` is an https address.
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
public:
    using QObject::QObject;

    QString url() const { return _url; }
    QString name() const { return _name; }
    QString email() const { return _email; }
    QUrl imageUrl() const { return _imageUrl; }
    QString initials() const { return initialsFor(_name, _email); }

    void setUrl(const QString& url);
    void setName(const QString& name);
    void setEmail(const QString& email);

    static QUrl safeImageUrl(const QString& url);
    // The name's (else the e-mail's) first two words' first letters, upper-cased; "?" when
    // there are none.
    static QString initialsFor(const QString& name, const QString& email);

signals:
    void changed();

private:
    QString _url, _name, _email;
    QUrl _imageUrl;
};
