// Server records as the catalogue, the cache and the tunnel session deliver them.
#include "core/entities/vpn_server_entity.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        QList<VpnServerEntity> servers;
        if (doc.isObject())
            servers.append(VpnServerEntity::fromJson(doc.object()));
        else if (doc.isArray())
            servers = VpnServerEntity::listFromJson(doc.array());
        for (const VpnServerEntity& server : servers) {
            // What toJson writes must read back to the same text.
            const QByteArray text = server.toJsonText();
            const QJsonDocument again = QJsonDocument::fromJson(text);
            if (!again.isObject() || VpnServerEntity::fromJson(again.object()).toJsonText() != text)
                std::abort();
            (void)server.location();
            (void)server.flagAsset();
        }
    } catch (const MalformedRecord&) {
    }
    return 0;
}
