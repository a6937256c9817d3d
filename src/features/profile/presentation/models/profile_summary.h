#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class SessionStore;

// The stored user record as the profile screens show it, redrawn whenever the session
// store changes (a refresh, an edit, a sign-out).
class ProfileSummary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createProfileSummary")
    // The record's own texts, trimmed ("" when absent), for the avatar and the editor.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    // What the header and tiles read.
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString emailLine READ emailLine NOTIFY changed)
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY changed)
    Q_PROPERTY(QString sinceText READ sinceText NOTIFY changed)
    Q_PROPERTY(QString devicesSubtitle READ devicesSubtitle NOTIFY changed)
    Q_PROPERTY(QString resetLinkMessage READ resetLinkMessage NOTIFY changed)

public:
    explicit ProfileSummary(const SessionStore& session, QObject* parent = nullptr);

    QString name() const;
    QString email() const;
    QString avatarUrl() const;
    QString displayName() const;
    QString emailLine() const;
    bool emailVerified() const;
    QString sinceText() const;
    QString devicesSubtitle() const;
    QString resetLinkMessage() const;

    // "Since Jan 2026" from the record's creation time as written (not moved to local
    // time); "" when it does not parse.
    static QString sinceTextOf(const QString& createdAt);
    // How many devices the plan allows, or the general hint when the record does not say.
    static QString devicesSubtitleOf(std::optional<int> maxDevices);

signals:
    void changed();

private:
    QJsonObject _record() const;
    QString _text(const char* member) const;

    const SessionStore& _session;
};
