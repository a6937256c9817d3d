#pragma once

#include "ip_network.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// Everything a bring-up has changed outside the WireGuard interface, written down before
// each change is made. Stop and error paths undo from it; after a crash the next start of
// the controller reads it back from disk and undoes the same.
// One policy rule the tunnel added, as added: undo deletes exactly this rule, never
// another tool's rule that happens to look the same.
struct PolicyRule {
    int family = 4;        // 4 or 6
    quint32 priority = 0;  // 1 to 32765
    bool suppress = false; // "table main suppress_prefixlength 0", else "not fwmark T table T"

    bool operator==(const PolicyRule& other) const = default;
};

struct TunnelJournal {
    QString interfaceName;
    QString backend;                       // "kernel" or "userspace"
    QList<int> policyRuleFamilies;         // 4 and/or 6: families with a default route in policyTable
    quint32 policyTable = 0;               // table and mark of the policy rules
    QList<PolicyRule> policyRules;         // recorded once added
    QString dnsManager;                    // "", "resolvconf" or "resolved"
    QString dnsRecordName;                 // resolvconf's record name
    std::optional<int> srcValidMarkBefore; // net.ipv4.conf.all.src_valid_mark before we set it
    // Non-zero while the leak protection's table is in place (written just before it goes on):
    // the mark it lets out. Kept over a crash, until the client stops or starts a tunnel; with
    // the rest of the table's policy, a later run can put the table back. Journals written
    // before the policy was recorded read as the strictest: no LAN, no addresses (no IPv6),
    // no resolvers.
    quint32 blockingMark = 0;
    bool blockingAllowLan = false;
    QList<IpNetwork> blockingAddresses; // the tunnel's addresses
    QList<QHostAddress> blockingDns;    // the tunnel's resolvers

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
