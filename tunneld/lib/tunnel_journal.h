#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Everything a bring-up has changed outside the WireGuard interface, written down before
// each change is made. Stop and error paths undo from it; after a crash the next start of
// the controller reads it back from disk and undoes the same.
struct TunnelJournal {
    QString interfaceName;
    QString backend;                 // "kernel" or "userspace"
    QList<int> policyRuleFamilies;   // 4 and/or 6: the fwmark and suppress_prefixlength rules
    quint32 policyTable = 0;         // table and mark of those rules
    QString dnsManager;              // "", "resolvconf" or "resolved"
    QString dnsRecordName;           // resolvconf's record name
    std::optional<int> srcValidMarkBefore; // net.ipv4.conf.all.src_valid_mark before we set it

    QByteArray toJson() const;
    // Reads a journal back; nullopt for anything malformed or unsafe to act on.
    static std::optional<TunnelJournal> fromJson(const QByteArray& json);

    bool operator==(const TunnelJournal& other) const = default;
};

// The journal file: root-only, replaced atomically.
class JournalFile {
public:
    explicit JournalFile(QString path) : _path(std::move(path)) {}

    bool save(const TunnelJournal& journal) const;
    std::optional<TunnelJournal> load() const;
    bool exists() const;
    void remove() const;
    const QString& path() const { return _path; }

private:
    QString _path;
};
