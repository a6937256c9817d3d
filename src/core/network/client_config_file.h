#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The system's own addresses of the outside services, which a packager or administrator
// sets in a root-owned key=value file over the ones compiled in (release builds):
//
//   # /etc/tessaro/client.conf
//   api=https://api.example.net
//   ip_lookup=https://ip.example.net/json
//
// The file counts only when it and its folder are owned by root and writable by no one
// else, neither being a symbolic link. Every value must be an absolute https address;
// any other, and any unknown key, is left out with a log line.
class ClientConfigFile {
public:
    static constexpr const char* systemPath = "/etc/tessaro/client.conf";
    // Far more than the few lines the file holds; a larger file is refused unread.
    static constexpr qsizetype maxBytes = 64 * 1024;

    // The keys the file may set: api, ip_lookup, speed_test, connectivity_check,
    // google_auth_endpoint, google_token_endpoint, firebase_exchange.
    static const QStringList& keys();

    // The file at `path`; none (quietly) when there is no file, none with a log line saying
    // why when it is not trusted or cannot be read.
    static ClientConfigFile load(const QString& path = QString::fromLatin1(systemPath));
    // The settings in a file's text; `origin` names it in log lines.
    static ClientConfigFile parse(const QByteArray& text, const QString& origin);
    // Whether the file at `path` may be trusted; `reason` says why not.
    static bool isTrusted(const QString& path, QString* reason);

    // The one of this system, read once: systemPath in release builds, none in development
    // builds (whose tests point the client at their services through the environment).
    static const ClientConfigFile& installed();

    std::optional<QString> address(const QString& key) const;

private:
    QHash<QString, QString> _addresses;
};
