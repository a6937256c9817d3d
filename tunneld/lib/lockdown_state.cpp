/*
 * Turns the lockdown setting into a small JSON object and back, and keeps it in one file. Loading
 * opens the file, checks its owner and mode, then parses it strictly; only a missing file means
 * "off", and every other failure gives the closed state. Saving secures the folder first and then
 * swaps in a complete new file.
 */
#include "lockdown_state.h"

#include "own_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>

QByteArray LockdownState::toJson() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("enabled"), enabled}, {QStringLiteral("allowLan"), allowLan}})
        .toJson(QJsonDocument::Compact);
}

std::optional<LockdownState> LockdownState::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const QJsonValue enabled = o.value(QStringLiteral("enabled"));
    const QJsonValue allowLan = o.value(QStringLiteral("allowLan"));
    if (!enabled.isBool() || !allowLan.isBool())
        return std::nullopt;
    // allowLan counts only together with enabled: {"enabled":false,"allowLan":true} loads as false
    // and false.
    return LockdownState{enabled.toBool(), enabled.toBool() && allowLan.toBool()};
}

LockdownState LockdownFile::load(QString* problem) const
{
    const LockdownState closed{true, false};
    // With O_NOFOLLOW a symbolic link at this path fails with ELOOP, not ENOENT, so it reads as
    // closed and not as off.
    const int fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        *problem = QStringLiteral("cannot open %1").arg(_path);
        return closed;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *problem = QStringLiteral("cannot read %1").arg(_path);
        return closed;
    }
    // Asked of the open descriptor, not the path, so the file judged is the one read below even if
    // the path is replaced meanwhile.
    if (!isOwnFile(fd)) {
        *problem = QStringLiteral("%1 is not owned by this user or others can write to it").arg(_path);
        return closed;
    }
    const auto state = LockdownState::fromJson(file.read(4096));
    if (!state) {
        *problem = QStringLiteral("%1 is malformed").arg(_path);
        return closed;
    }
    return *state;
}

QString LockdownFile::save(const LockdownState& state) const
{
    if (const QString error = ensureOwnDirectory(QFileInfo(_path).absolutePath(), 0700); !error.isEmpty())
        return QStringLiteral("cannot record the lockdown: %1").arg(error);
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot record the lockdown in %1").arg(_path);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(state.toJson());
    // QSaveFile remembers a failed write, so commit() reports it too and leaves the previous file
    // in place.
    if (!file.commit())
        return QStringLiteral("cannot record the lockdown in %1").arg(_path);
    return {};
}
