// Feeds arbitrary texts to the wg-quick parser. Whatever it accepts must also be something
// the device layer can write out, with every address canonical, and whose coverage of each
// family (a full tunnel or not) does not depend on the order its networks come in.
#include "device_settings.h"
#include "wg_quick_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto result = parseWgQuickConfig(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const auto* config = std::get_if<WgQuickConfig>(&result);
    if (!config)
        return 0;
    if (!config->interface.privateKey || size > size_t(WgQuickLimits::maxTextBytes))
        std::abort();
    DeviceSettings settings{*config->interface.privateKey, config->interface.listenPort, 0, {}};
    QList<IpNetwork> networks;
    for (const auto& peer : config->peers) {
        networks << peer.allowedIps;
        for (const auto& network : peer.allowedIps) {
            if (!(network.network() == network))
                std::abort();
        }
        settings.peers << DevicePeer{peer.publicKey,
                                     peer.presharedKey,
                                     peer.allowedIps,
                                     peer.endpoint ? peer.endpoint->literal : std::nullopt,
                                     peer.endpoint ? peer.endpoint->port : quint16(0),
                                     peer.persistentKeepalive};
    }
    const QList<IpNetwork> reversed(networks.crbegin(), networks.crend());
    for (const bool ipv6 : {false, true}) {
        const bool covered = coversAddressSpace(networks, ipv6);
        const bool hasDefault = std::any_of(networks.cbegin(), networks.cend(), [ipv6](const IpNetwork& network) {
            return network.isIpv6() == ipv6 && network.prefixLength == 0;
        });
        if (covered != coversAddressSpace(reversed, ipv6) || (hasDefault && !covered))
            std::abort();
    }
    (void)uapiSetText(settings);
    (void)wgSetconfText(settings);
    return 0;
}
