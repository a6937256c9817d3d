#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Whether traffic outside a tunnel stays blocked while none is up (lockdown), kept over
// restarts and reboots.
struct LockdownState {
    bool enabled = false;
    bool allowLan = false; // the local networks stay reachable under the lockdown's own table

    QByteArray toJson() const;
    // nullopt for anything but the controller's own shape.
    static std::optional<LockdownState> fromJson(const QByteArray& json);

    bool operator==(const LockdownState& other) const = default;
};

// The lockdown's file: root-only (0600) in a root-only folder (0700), replaced atomically.
class LockdownFile {
public:
    explicit LockdownFile(QString path) : _path(std::move(path)) {}

    // Off when there is no file. A file that is there but cannot be read, is malformed, or
    // could have been written by someone else reads as lockdown on without the LAN (fail
    // closed); `problem` then says why.
    LockdownState load(QString* problem) const;
    // Error text, empty on success.
    QString save(const LockdownState& state) const;
    const QString& path() const { return _path; }

private:
    QString _path;
};
