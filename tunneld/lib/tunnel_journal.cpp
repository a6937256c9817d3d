#include "tunnel_journal.h"

#include "interface_name.h"
#include "tunneld_logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

QByteArray TunnelJournal::toJson() const
{
    QJsonArray families;
    for (const int family : policyRuleFamilies)
        families.append(family);
    QJsonObject object{
        {QStringLiteral("interface"), interfaceName},
        {QStringLiteral("backend"), backend},
        {QStringLiteral("policyRuleFamilies"), families},
        {QStringLiteral("policyTable"), double(policyTable)},
        {QStringLiteral("dnsManager"), dnsManager},
        {QStringLiteral("dnsRecordName"), dnsRecordName},
    };
    if (srcValidMarkBefore)
        object.insert(QStringLiteral("srcValidMarkBefore"), *srcValidMarkBefore);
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
    if (!journal.dnsRecordName.isEmpty() && journal.dnsRecordName != journal.interfaceName
        && journal.dnsRecordName != QLatin1String("tun.") + journal.interfaceName)
        return std::nullopt;
    const double table = o.value(QStringLiteral("policyTable")).toDouble(-1);
    if (table < 0 || table > 4294967295.0 || table != double(quint32(table)))
        return std::nullopt;
    journal.policyTable = quint32(table);
    for (const auto& value : o.value(QStringLiteral("policyRuleFamilies")).toArray()) {
        const int family = value.toInt();
        if (family != 4 && family != 6)
            return std::nullopt;
        if (!journal.policyRuleFamilies.contains(family))
            journal.policyRuleFamilies << family;
    }
    if (!journal.policyRuleFamilies.isEmpty() && journal.policyTable == 0)
        return std::nullopt;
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
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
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
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TunnelJournal::fromJson(file.read(64 * 1024));
}

bool JournalFile::exists() const
{
    return QFileInfo::exists(_path);
}

void JournalFile::remove() const
{
    QFile::remove(_path);
}
