// Feeds arbitrary texts to the wg-quick parser. Whatever it accepts must also be something
// the device layer can write out, with every address canonical.
#include "device_settings.h"
#include "wg_quick_parser.h"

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
    for (const auto& peer : config->peers) {
        for (const auto& network : peer.allowedIps) {
            if (!(network.network() == network))
                std::abort();
        }
        settings.peers << DevicePeer{peer.publicKey, peer.presharedKey, peer.allowedIps,
            peer.endpoint ? peer.endpoint->literal : std::nullopt, peer.endpoint ? peer.endpoint->port : quint16(0),
            peer.persistentKeepalive};
    }
    (void)uapiSetText(settings);
    (void)wgSetconfText(settings);
    return 0;
}
