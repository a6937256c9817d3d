/*
 * Turns the record of what a tunnel changed into compact JSON and back, and keeps it in one file
 * that only its owner may read or write. toJson() and fromJson() share one set of keys, so a field
 * added to one has to be added to the other. The values read back end up in commands that undo
 * runs, so one outside its allowed range or set rejects the whole journal instead of being
 * skipped. save() replaces the file as a whole; load() checks its owner before parsing and returns
 * nullopt for a file it cannot open, accept or parse.
 */
#include "tunnel_journal.h"

#include "interface_name.h"
#include "own_paths.h"
#include "tunneld_logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <fcntl.h>

namespace {

// Far more than a tunnel has; a longer list is not a journal this controller wrote.
constexpr qsizetype maxListed = 64;

// The table's policy besides its mark; each field may be missing (an older journal).
bool readBlockingPolicy(const QJsonObject& o, TunnelJournal* journal)
{
    // A missing key leaves the strictest setting, but a key of the wrong type fails: toBool(false)
    // alone would quietly read a string such as "yes" as false.
    const QJsonValue allowLan = o.value(QStringLiteral("blockingAllowLan"));
    if (!allowLan.isUndefined() && !allowLan.isBool())
        return false;
    journal->blockingAllowLan = allowLan.toBool(false);
    const QJsonValue addresses = o.value(QStringLiteral("blockingAddresses"));
    const QJsonValue dns = o.value(QStringLiteral("blockingDns"));
    if ((!addresses.isUndefined() && !addresses.isArray()) || (!dns.isUndefined() && !dns.isArray())
        || addresses.toArray().size() > maxListed || dns.toArray().size() > maxListed)
        return false;
    // toString() turns an element of another type into an empty string, so isString() is checked
    // as well. On failure the journal stays partly filled and the caller has to drop it.
    for (const auto& value : addresses.toArray()) {
        const auto network = IpNetwork::parse(value.toString());
        if (!value.isString() || !network)
            return false;
        journal->blockingAddresses << *network;
    }
    for (const auto& value : dns.toArray()) {
        const auto address = parseLiteralAddress(value.toString());
        if (!value.isString() || !address)
            return false;
        journal->blockingDns << *address;
    }
    return true;
}

} // namespace

QByteArray TunnelJournal::toJson() const
{
    QJsonArray families;
    for (const int family : policyRuleFamilies)
        families.append(family);
    QJsonArray rules;
    for (const auto& rule : policyRules) {
        // JSON numbers are read back as doubles, which hold every 32-bit value exactly, so
        // priorities, the table and the mark return unchanged.
        rules.append(QJsonObject{{QStringLiteral("family"), rule.family},
                                 {QStringLiteral("priority"), double(rule.priority)},
                                 {QStringLiteral("suppress"), rule.suppress}});
    }
    QJsonObject object{
        {QStringLiteral("interface"), interfaceName},
        {QStringLiteral("policyRules"), rules},
        {QStringLiteral("backend"), backend},
        {QStringLiteral("policyRuleFamilies"), families},
        {QStringLiteral("policyTable"), double(policyTable)},
        {QStringLiteral("dnsManager"), dnsManager},
        {QStringLiteral("dnsRecordName"), dnsRecordName},
    };
    // Left out when unknown, which keeps a missing key apart from a recorded 0: undo writes the
    // setting back only for the 0.
    if (srcValidMarkBefore)
        object.insert(QStringLiteral("srcValidMarkBefore"), *srcValidMarkBefore);
    // fromJson() reads the policy only beside a mark, so policy fields set while the mark is 0 do
    // not survive a save and load.
    if (blockingMark != 0) {
        object.insert(QStringLiteral("blockingMark"), double(blockingMark));
        QJsonArray addresses;
        for (const auto& address : blockingAddresses)
            addresses.append(address.toString());
        QJsonArray dns;
        for (const auto& server : blockingDns)
            dns.append(server.toString());
        object.insert(QStringLiteral("blockingAllowLan"), blockingAllowLan);
        object.insert(QStringLiteral("blockingAddresses"), addresses);
        object.insert(QStringLiteral("blockingDns"), dns);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<TunnelJournal> TunnelJournal::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    TunnelJournal journal;
    journal.interfaceName = o.value(QStringLiteral("interface")).toString();
    journal.backend = o.value(QStringLiteral("backend")).toString();
    journal.dnsManager = o.value(QStringLiteral("dnsManager")).toString();
    journal.dnsRecordName = o.value(QStringLiteral("dnsRecordName")).toString();
    if (!isValidInterfaceName(journal.interfaceName))
        return std::nullopt;
    if (journal.backend != QLatin1String("kernel") && journal.backend != QLatin1String("userspace")
        && !journal.backend.isEmpty())
        return std::nullopt;
    if (!journal.dnsManager.isEmpty() && journal.dnsManager != QLatin1String("resolvconf")
        && journal.dnsManager != QLatin1String("resolved"))
        return std::nullopt;
    // Undo deletes the record by this name, so only the two forms applyDns() writes are accepted:
    // for wg0 these are "wg0" and "tun.wg0".
    if (!journal.dnsRecordName.isEmpty() && journal.dnsRecordName != journal.interfaceName
        && journal.dnsRecordName != QLatin1String("tun.") + journal.interfaceName)
        return std::nullopt;
    const double table = o.value(QStringLiteral("policyTable")).toDouble(-1);
    // A missing or non-numeric table reads as -1 and fails, so the key is required even when it is
    // 0. The range is tested before the cast because converting an out-of-range double is
    // undefined; the cast then exposes fractions, as 51820.5 becomes 51820 and no longer matches.
    if (table < 0 || table > 4294967295.0 || table != double(quint32(table)))
        return std::nullopt;
    journal.policyTable = quint32(table);
    for (const auto& value : o.value(QStringLiteral("policyRuleFamilies")).toArray()) {
        const int family = value.toInt();
        // toInt() gives 0 for anything but a whole number, so 4.5 or the string "4" is rejected
        // here too.
        if (family != 4 && family != 6)
            return std::nullopt;
        if (!journal.policyRuleFamilies.contains(family))
            journal.policyRuleFamilies << family;
    }
    for (const auto& value : o.value(QStringLiteral("policyRules")).toArray()) {
        const QJsonObject rule = value.toObject();
        const int family = rule.value(QStringLiteral("family")).toInt();
        const double priority = rule.value(QStringLiteral("priority")).toDouble(-1);
        const QJsonValue suppress = rule.value(QStringLiteral("suppress"));
        // 32765 is the highest priority addDefaultRoute() can use, one below the main table's rule
        // at 32766. The suppress key must be present, since it decides which of the two rule forms
        // undo deletes.
        if ((family != 4 && family != 6) || priority < 1 || priority > 32765 || priority != double(int(priority))
            || !suppress.isBool())
            return std::nullopt;
        journal.policyRules << PolicyRule{family, quint32(priority), suppress.toBool()};
    }
    // Undo names the table in the fwmark rule and in the default route it deletes, so neither can
    // be undone without one.
    if ((!journal.policyRuleFamilies.isEmpty() || !journal.policyRules.isEmpty()) && journal.policyTable == 0)
        return std::nullopt;
    const QJsonValue blockingMark = o.value(QStringLiteral("blockingMark"));
    if (!blockingMark.isUndefined()) {
        const double value = blockingMark.toDouble(-1);
        if (value < 1 || value > 4294967295.0 || value != double(quint32(value)))
            return std::nullopt;
        journal.blockingMark = quint32(value);
        if (!readBlockingPolicy(o, &journal))
            return std::nullopt;
    }
    const QJsonValue mark = o.value(QStringLiteral("srcValidMarkBefore"));
    if (!mark.isUndefined()) {
        if (!mark.isDouble() || (mark.toInt(-1) != 0 && mark.toInt(-1) != 1))
            return std::nullopt;
        journal.srcValidMarkBefore = mark.toInt();
    }
    return journal;
}

bool JournalFile::save(const TunnelJournal& journal) const
{
    if (const QString error = ensureOwnDirectory(QFileInfo(_path).absolutePath()); !error.isEmpty()) {
        qCWarning(lcTunnel).noquote() << "Tunnel: cannot write the journal:" << error;
        return false;
    }
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set on the temporary file before any content goes in; the commit then renames it into place
    // with this mode. A failed write needs no check of its own, because commit() reports it and
    // leaves the old journal untouched.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(journal.toJson());
    if (!file.commit()) {
        qCWarning(lcTunnel).noquote() << "Tunnel: cannot write the journal" << _path;
        return false;
    }
    return true;
}

std::optional<TunnelJournal> JournalFile::load() const
{
    // Opened first and checked through the descriptor, so the file that is checked is the one that
    // is read. O_NOFOLLOW makes the open fail when the path itself is a symbolic link.
    const int fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return std::nullopt;
    // A journal someone else could have written is never acted on.
    if (!isOwnFile(fd)) {
        qCWarning(lcTunnel).noquote() << "Tunnel: the journal" << _path
                                      << "is not owned by this user or others can write to it";
        return std::nullopt;
    }
    return TunnelJournal::fromJson(file.read(64 * 1024));
}

bool JournalFile::exists() const
{
    // Tells only that a file is there: load() can still return nullopt for it, for example when it
    // is malformed or has the wrong owner.
    return QFileInfo::exists(_path);
}

void JournalFile::remove() const
{
    QFile::remove(_path);
}
