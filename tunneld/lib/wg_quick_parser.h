#pragma once

#include "wg_quick_config.h"

#include <QByteArray>
#include <QString>
#include <variant>

// Limits on a configuration text received from the network.
namespace WgQuickLimits {
constexpr qsizetype maxTextBytes = 60 * 1024;
constexpr qsizetype maxLineBytes = 4096;
constexpr int maxPeers = 256;
constexpr int maxAllowedIpsPerPeer = 1024;
constexpr int maxAddresses = 64;
constexpr int maxDnsEntries = 32;
} // namespace WgQuickLimits

struct WgQuickParseError {
    QString message; // safe to log and to show: never contains a value of the text
};

using WgQuickParseResult = std::variant<WgQuickConfig, WgQuickParseError>;

// Reads a wg-quick configuration text the way wg-quick does (sections, "Key = Value" lines,
// '#' comments, comma lists, key names in any case) and validates every value. Hook keys
// (PreUp, PostUp, PreDown, PostDown) are recorded in ignoredHooks and never interpreted;
// unknown keys and malformed values are errors.
WgQuickParseResult parseWgQuickConfig(const QByteArray& text);
