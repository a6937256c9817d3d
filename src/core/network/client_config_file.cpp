/*
 * Reads service addresses from a key=value file and keeps those that pass its checks. load() has
 * isTrusted() inspect the path, opens the file, confirms that the descriptor is the inspected
 * file, reads it under a size cap and hands the bytes to parse(), which collects the accepted
 * lines in _addresses. A refused file gives an empty configuration and a refused line is skipped,
 * so address() returns nullopt for whatever was not accepted. installed() keeps the result of a
 * single load for the life of the process.
 */
#include "core/network/client_config_file.h"

#include "build_settings.h"
#include "core/network/service_address.h"
#include "core/utils/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Root's own, and changeable by root alone.
bool rootOnly(const struct stat& status)
{
    // Only the write bits count: mode 0644 passes, 0664 fails on the group bit.
    return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString describe(const struct stat& status)
{
    // The mask drops the file type bits, so a regular file's 0100644 is logged as 0644.
    return QStringLiteral("owner %1, mode %2").arg(status.st_uid).arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
}
} // namespace

const QStringList& ClientConfigFile::keys()
{
    static const QStringList names{QStringLiteral("api"),
                                   QStringLiteral("ip_lookup"),
                                   QStringLiteral("speed_test"),
                                   QStringLiteral("connectivity_check"),
                                   QStringLiteral("google_auth_endpoint"),
                                   QStringLiteral("google_token_endpoint"),
                                   QStringLiteral("firebase_exchange")};
    return names;
}

bool ClientConfigFile::isTrusted(const QString& path, QString* reason)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat status {};
    // The folder comes first because whoever can write to it could replace the file, whatever the
    // file's own mode says. lstat describes a link itself, so a linked folder fails S_ISDIR.
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        *reason = QStringLiteral("its folder is not a folder (or a symbolic link)");
        return false;
    }
    if (!rootOnly(status)) {
        *reason = QStringLiteral("its folder is not root's alone (%1)").arg(describe(status));
        return false;
    }
    if (::lstat(file.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        *reason = QStringLiteral("it is not a plain file (or is a symbolic link)");
        return false;
    }
    if (!rootOnly(status)) {
        *reason = QStringLiteral("it is not root's alone (%1)").arg(describe(status));
        return false;
    }
    return true;
}

ClientConfigFile ClientConfigFile::load(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    // Only a missing file is quiet. Another lstat failure goes on to isTrusted(), which supplies a
    // reason to log. The result is kept in `before` for the comparison after opening.
    if (::lstat(name.constData(), &before) != 0 && errno == ENOENT)
        return {};
    QString reason;
    if (!isTrusted(path, &reason)) {
        qCWarning(lcApp).noquote() << "Config:" << path << "ignored," << reason;
        return {};
    }
    // Opened without following a link and checked to be the file just inspected, so that
    // nothing swapped in between is read.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    // The order matters: fstat runs only on a valid descriptor, and `opened` is compared only once
    // filled. Equal device and inode numbers identify the same file; owner and mode are tested
    // again because they can change without changing either.
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino
        || !rootOnly(opened)) {
        if (fd >= 0)
            ::close(fd);
        qCWarning(lcApp).noquote() << "Config:" << path << "ignored, it changed while being read";
        return {};
    }
    if (opened.st_size > maxBytes) {
        ::close(fd);
        qCWarning(lcApp).noquote() << "Config:" << path << "ignored, larger than" << maxBytes << "bytes";
        return {};
    }
    // The extra byte tells a file of exactly maxBytes from a longer one: 65536 bytes are accepted,
    // while a length of 65537 is refused below. This also catches a file that grew after fstat.
    QByteArray text(maxBytes + 1, Qt::Uninitialized);
    qsizetype length = 0;
    while (length < text.size()) {
        const ssize_t got = ::read(fd, text.data() + length, size_t(text.size() - length));
        // A signal may interrupt the read before it delivers anything; the same read is then tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += got;
    }
    ::close(fd);
    if (length > maxBytes) {
        qCWarning(lcApp).noquote() << "Config:" << path << "ignored, larger than" << maxBytes << "bytes";
        return {};
    }
    text.truncate(length);
    return parse(text, path);
}

ClientConfigFile ClientConfigFile::parse(const QByteArray& text, const QString& origin)
{
    ClientConfigFile config;
    int number = 0;
    for (const QByteArray& raw : text.split('\n')) {
        // Counted before any line is skipped, so the logged number matches the one an editor
        // shows.
        ++number;
        const QByteArray line = raw.trimmed();
        // Section headings are skipped like comments and have no effect on the keys below them.
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';') || line.startsWith('['))
            continue;
        const qsizetype equals = line.indexOf('=');
        const QString key = QString::fromUtf8(line.left(equals < 0 ? line.size() : equals).trimmed());
        if (equals < 0 || !keys().contains(key)) {
            qCWarning(lcApp).noquote()
                << QStringLiteral("Config: %1 line %2 ignored, no known key").arg(origin).arg(number);
            continue;
        }
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        // Only https: whoever could answer on a plain address would see the sign-in and
        // decide the tunnels.
        const QUrl url(value, QUrl::StrictMode);
        // An address carrying a user name or password is refused too, even when it is otherwise
        // permitted.
        if (!isPermittedServiceAddress(url, false) || !url.userInfo().isEmpty()) {
            qCWarning(lcApp).noquote()
                << QStringLiteral("Config: %1 line %2, %3 is not an absolute https address; the built-in one stays")
                       .arg(origin)
                       .arg(number)
                       .arg(key);
            continue;
        }
        // A later accepted line replaces an earlier one with the same key; a later refused line
        // leaves the earlier value in place.
        config._addresses.insert(key, value);
    }
    return config;
}

const ClientConfigFile& ClientConfigFile::installed()
{
    // Initialised on the first call and never again, so a change to the file takes effect only
    // after a restart.
    static const ClientConfigFile config = BuildSettings::developmentBuild ? ClientConfigFile() : load();
    return config;
}

std::optional<QString> ClientConfigFile::address(const QString& key) const
{
    const auto found = _addresses.constFind(key);
    if (found == _addresses.constEnd())
        return std::nullopt;
    return *found;
}
