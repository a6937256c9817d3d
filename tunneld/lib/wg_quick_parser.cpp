/*
 * Turns a configuration text into a checked WgQuickConfig in one pass, or into the first error
 * met. run() tests the raw bytes, cuts comments and passes each line on according to the current
 * section. A peer is collected in _peer and joins the result only in finishPeer(), which the next
 * section header or the end of the text triggers; checks that need the whole text come last. A
 * failed check throws ParseFailure, which parseWgQuickConfig() catches and returns as an error
 * value.
 */
#include "wg_quick_parser.h"

#include <algorithm>

#include <QRegularExpression>
#include <QSet>

namespace {

// local (255), main (254) and default (253): never the tunnel's to change.
bool isKernelTable(quint64 number)
{
    return number >= 253 && number <= 255;
}

// None applies before the first header, where a key is an error, and briefly after a peer has been
// stored.
enum class Section { None, Interface, Peer };

struct ParseFailure {
    QString message;
};

QString describeKey(const QString& key)
{
    // Key names are echoed only when they are plain words; anything else could be noise
    // or an attempt to smuggle text into logs.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9]{1,32}$"));
    return word.match(key).hasMatch() ? QStringLiteral("'%1'").arg(key) : QStringLiteral("(unprintable)");
}

// Being noreturn, it lets callers use an optional right after the check without an else branch.
[[noreturn]] void fail(int line, const QString& what)
{
    throw ParseFailure{QStringLiteral("line %1: %2").arg(line).arg(what)};
}

// Drops empty items, so "a, ,b," gives a and b. An empty value gives no items, which makes a list
// key without entries valid and without effect.
QStringList splitList(const QString& value)
{
    QStringList items;
    for (const auto& part : value.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

// Accepts ASCII digits only, so signs, spaces and other scripts' digits fail. The length cap lets
// callers convert without overflow: five digits reach at most 99999, which fits an int.
bool isDecimal(const QString& text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

// Reads decimal or 0x-prefixed hexadecimal. The length limits keep the conversion within 64 bits
// before max is applied: 9999999999 has ten digits and converts, but then exceeds a 32-bit max and
// yields nullopt.
std::optional<quint64> parseUnsigned(const QString& text, quint64 max)
{
    quint64 value = 0;
    bool ok = false;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        const QString digits = text.mid(2);
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        value = digits.toULongLong(&ok, 16);
    } else {
        if (!isDecimal(text, 10))
            return std::nullopt;
        value = text.toULongLong(&ok, 10);
    }
    if (!ok || value > max)
        return std::nullopt;
    return value;
}

// The error names the setting and leaves out the value, so key material does not reach the
// message.
WgKey parseKey(int line, const QString& name, const QString& value)
{
    const auto key = WgKey::fromBase64(value);
    if (!key)
        fail(line, QStringLiteral("%1 is not a base64 key of 32 bytes").arg(name));
    return *key;
}

// Holds the state of a single parse. Nothing resets _config or _sawInterface, so each text needs a
// new instance.
class Parser {
public:
    WgQuickConfig run(const QByteArray& text)
    {
        // Comes before decoding and splitting, so that the work done on an oversized text stays
        // small.
        if (text.size() > WgQuickLimits::maxTextBytes)
            throw ParseFailure{
                QStringLiteral("configuration is larger than %1 bytes").arg(WgQuickLimits::maxTextBytes)};
        if (text.contains('\0'))
            throw ParseFailure{QStringLiteral("configuration contains a NUL byte")};
        const QString decoded = QString::fromUtf8(text);
        // Decoding replaces malformed sequences with a substitute character, so encoding the
        // result again gives different bytes exactly when something was lost.
        if (decoded.toUtf8() != text)
            throw ParseFailure{QStringLiteral("configuration is not valid UTF-8")};

        int lineNumber = 0;
        for (QString line : decoded.split(QLatin1Char('\n'))) {
            ++lineNumber;
            // Measured before the comment is cut off, so a long comment counts towards the limit
            // as well.
            if (line.size() > WgQuickLimits::maxLineBytes)
                fail(lineNumber, QStringLiteral("line is too long"));
            // A '#' ends the line wherever it stands: "MTU = 1420 # home" is read as "MTU = 1420".
            const auto hash = line.indexOf(QLatin1Char('#'));
            if (hash >= 0)
                line.truncate(hash);
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                openSection(lineNumber, line);
                continue;
            }
            // Splits at the first '=' so that the padding '=' at the end of a base64 key stays in
            // the value.
            const auto equals = line.indexOf(QLatin1Char('='));
            if (equals < 0)
                fail(lineNumber, QStringLiteral("expected 'Key = Value'"));
            const QString key = line.left(equals).trimmed();
            const QString value = line.mid(equals + 1).trimmed();
            if (_section == Section::None)
                fail(lineNumber, QStringLiteral("key %1 outside of a section").arg(describeKey(key)));
            if (_section == Section::Interface)
                interfaceKey(lineNumber, key, value);
            else
                peerKey(lineNumber, key, value);
        }
        // The last peer has no header after it; without this call it would be neither checked nor
        // stored.
        finishPeer(lineNumber);
        if (!_sawInterface)
            throw ParseFailure{QStringLiteral("no [Interface] section")};
        if (!_config.interface.privateKey)
            throw ParseFailure{QStringLiteral("[Interface] has no PrivateKey")};
        // The kernel removes an interface's IPv6 addresses below 1280 bytes.
        const auto& addresses = _config.interface.addresses;
        // A missing MTU counts as 1280 and passes. 1279 fails if any address is IPv6 and is
        // accepted with IPv4 addresses alone.
        if (_config.interface.mtu.value_or(1280) < 1280
            && std::any_of(addresses.begin(), addresses.end(), [](const IpNetwork& a) { return a.isIpv6(); }))
            throw ParseFailure{QStringLiteral("an MTU below 1280 cannot carry the IPv6 address")};
        return _config;
    }

private:
    void openSection(int line, const QString& header)
    {
        const QString name = header.toLower();
        // Has to run before the peer count is tested and _peer is overwritten. With 256 peers
        // stored, the next [Peer] header is refused.
        finishPeer(line);
        _seen.clear();
        if (name == QLatin1String("[interface]")) {
            if (_sawInterface)
                fail(line, QStringLiteral("second [Interface] section"));
            _sawInterface = true;
            _section = Section::Interface;
        } else if (name == QLatin1String("[peer]")) {
            if (_config.peers.size() >= WgQuickLimits::maxPeers)
                fail(line, QStringLiteral("more than %1 peers").arg(WgQuickLimits::maxPeers));
            _section = Section::Peer;
            _peer = WgPeerConfig{WgKey::fromHex(QByteArray(64, '0')).value(), {}, {}, {}, 0};
            _peerHasKey = false;
        } else {
            fail(line, QStringLiteral("unknown section"));
        }
    }

    // Does nothing unless a peer is open, and leaves the section at None so that the same peer
    // cannot be stored twice. Its errors carry the line of the next header or the last line of the
    // text, not that of the peer's own header.
    void finishPeer(int line)
    {
        if (_section != Section::Peer)
            return;
        if (!_peerHasKey)
            fail(line, QStringLiteral("[Peer] has no PublicKey"));
        for (const auto& other : std::as_const(_config.peers)) {
            if (other.publicKey == _peer.publicKey)
                fail(line, QStringLiteral("two peers with the same PublicKey"));
        }
        _config.peers << _peer;
        _section = Section::None;
    }

    // Single-valued keys may appear once per section; list keys may repeat.
    void once(int line, const QString& lowerKey, const QString& name)
    {
        // Callers pass the name in lower case, so "MTU" and "mtu" count as the same key.
        if (_seen.contains(lowerKey))
            fail(line, QStringLiteral("%1 given twice").arg(name));
        _seen.insert(lowerKey);
    }

    // Matches names in lower case. Address, DNS and the hook keys skip once(), so they may repeat;
    // repeated Address and DNS lines add to their lists.
    void interfaceKey(int line, const QString& key, const QString& value)
    {
        auto& iface = _config.interface;
        const QString k = key.toLower();
        if (k == QLatin1String("preup") || k == QLatin1String("postup") || k == QLatin1String("predown")
            || k == QLatin1String("postdown")) {
            static const QStringList names{QStringLiteral("PreUp"), QStringLiteral("PostUp"), QStringLiteral("PreDown"),
                                           QStringLiteral("PostDown")};
            // Stores the hook's standard spelling once, however often it occurs; its value is not
            // looked at.
            for (const auto& hook : names) {
                if (hook.toLower() == k && !_config.ignoredHooks.contains(hook))
                    _config.ignoredHooks << hook;
            }
        } else if (k == QLatin1String("privatekey")) {
            once(line, k, QStringLiteral("PrivateKey"));
            iface.privateKey = parseKey(line, QStringLiteral("PrivateKey"), value);
        } else if (k == QLatin1String("listenport")) {
            once(line, k, QStringLiteral("ListenPort"));
            // The digit check runs first, so toInt() cannot fail. 70000 has five digits and is
            // caught by the range test, while 0 is accepted.
            if (!isDecimal(value, 5) || value.toInt() > 65535)
                fail(line, QStringLiteral("ListenPort is not a port number"));
            iface.listenPort = static_cast<quint16>(value.toInt());
        } else if (k == QLatin1String("fwmark")) {
            once(line, k, QStringLiteral("FwMark"));
            iface.fwMark = fwMark(line, value);
        } else if (k == QLatin1String("address")) {
            addresses(line, value);
        } else if (k == QLatin1String("dns")) {
            dnsEntries(line, value);
        } else if (k == QLatin1String("mtu")) {
            once(line, k, QStringLiteral("MTU"));
            if (!isDecimal(value, 5) || value.toInt() < 576 || value.toInt() > 9000)
                fail(line, QStringLiteral("MTU is not a number from 576 to 9000"));
            iface.mtu = value.toInt();
        } else if (k == QLatin1String("table")) {
            once(line, k, QStringLiteral("Table"));
            iface.table = table(line, value);
        } else if (k == QLatin1String("saveconfig")) {
            once(line, k, QStringLiteral("SaveConfig"));
            const QString v = value.toLower();
            if (v != QLatin1String("true") && v != QLatin1String("false"))
                fail(line, QStringLiteral("SaveConfig is not true or false"));
            iface.saveConfig = v == QLatin1String("true");
        } else {
            fail(line, QStringLiteral("unknown key %1 in [Interface]").arg(describeKey(key)));
        }
    }

    // "off" and 0 both give 0. Hexadecimal works too: 0xca6c becomes 51820, whereas 0xfe is 254
    // and is refused as a kernel table.
    quint32 fwMark(int line, const QString& value)
    {
        if (value.toLower() == QLatin1String("off"))
            return 0;
        const auto mark = parseUnsigned(value, 0xffffffffu);
        if (!mark)
            fail(line, QStringLiteral("FwMark is not a 32-bit number"));
        // The mark also names the routing table of the tunnel's rules.
        if (isKernelTable(*mark))
            fail(line, QStringLiteral("FwMark names one of the kernel's own routing tables (253 to 255)"));
        return static_cast<quint32>(*mark);
    }

    void addresses(int line, const QString& value)
    {
        auto& iface = _config.interface;
        for (const auto& item : splitList(value)) {
            const auto network = IpNetwork::parse(item);
            if (!network)
                fail(line, QStringLiteral("Address is not an IP address with an optional prefix"));
            // Tested before each append and against the whole list, so the limit covers all
            // Address lines together.
            if (iface.addresses.size() >= WgQuickLimits::maxAddresses)
                fail(line, QStringLiteral("more than %1 addresses").arg(WgQuickLimits::maxAddresses));
            // Kept as parsed, without the network() step that AllowedIPs entries go through.
            iface.addresses << *network;
        }
    }

    void dnsEntries(int line, const QString& value)
    {
        auto& iface = _config.interface;
        for (const auto& item : splitList(value)) {
            // Servers and search domains share one limit: 30 servers and 2 domains already fill
            // the 32 places.
            if (iface.dnsServers.size() + iface.dnsSearchDomains.size() >= WgQuickLimits::maxDnsEntries)
                fail(line, QStringLiteral("more than %1 DNS entries").arg(WgQuickLimits::maxDnsEntries));
            // The address form is tried first; only what is not a literal address can become a
            // search domain.
            if (const auto address = parseLiteralAddress(item))
                iface.dnsServers << *address;
            else if (isValidDnsName(item))
                iface.dnsSearchDomains << item;
            else
                fail(line, QStringLiteral("DNS entry is neither an IP address nor a domain name"));
        }
    }

    // "main" is the one way to select table 254, since the number 254 is refused below. Numbers
    // must be decimal: isDecimal() stops a 0x prefix that parseUnsigned() would accept. 0 is
    // refused as well.
    RouteTable table(int line, const QString& value)
    {
        const QString v = value.toLower();
        if (v == QLatin1String("off"))
            return {RouteTable::Kind::Off, 0};
        if (v == QLatin1String("auto"))
            return {RouteTable::Kind::Auto, 0};
        if (v == QLatin1String("main"))
            return {RouteTable::Kind::Number, 254};
        const auto number = isDecimal(v, 10) ? parseUnsigned(v, 0xffffffffu) : std::nullopt;
        if (!number || *number == 0)
            fail(line, QStringLiteral("Table is not off, auto, main or a table number"));
        if (isKernelTable(*number))
            fail(line, QStringLiteral("Table names one of the kernel's own routing tables (253 to 255)"));
        return {RouteTable::Kind::Number, static_cast<quint32>(*number)};
    }

    void peerKey(int line, const QString& key, const QString& value)
    {
        const QString k = key.toLower();
        if (k == QLatin1String("publickey")) {
            once(line, k, QStringLiteral("PublicKey"));
            _peer.publicKey = parseKey(line, QStringLiteral("PublicKey"), value);
            _peerHasKey = true;
        } else if (k == QLatin1String("presharedkey")) {
            once(line, k, QStringLiteral("PresharedKey"));
            _peer.presharedKey = parseKey(line, QStringLiteral("PresharedKey"), value);
        } else if (k == QLatin1String("allowedips")) {
            for (const auto& item : splitList(value)) {
                const auto network = IpNetwork::parse(item);
                if (!network)
                    fail(line, QStringLiteral("AllowedIPs entry is not an IP network"));
                // Tested before the duplicate check, so once the list is full even a repeated
                // network is an error.
                if (_peer.allowedIps.size() >= WgQuickLimits::maxAllowedIpsPerPeer)
                    fail(line, QStringLiteral("more than %1 AllowedIPs").arg(WgQuickLimits::maxAllowedIpsPerPeer));
                const IpNetwork canonical = network->network();
                if (!_peer.allowedIps.contains(canonical))
                    _peer.allowedIps << canonical;
            }
        } else if (k == QLatin1String("endpoint")) {
            once(line, k, QStringLiteral("Endpoint"));
            const auto endpoint = Endpoint::parse(value);
            if (!endpoint)
                fail(line, QStringLiteral("Endpoint is not host:port"));
            _peer.endpoint = *endpoint;
        } else if (k == QLatin1String("persistentkeepalive")) {
            once(line, k, QStringLiteral("PersistentKeepalive"));
            // "off" and 0 end up as the same stored value.
            if (value.toLower() == QLatin1String("off")) {
                _peer.persistentKeepalive = 0;
            } else {
                if (!isDecimal(value, 5) || value.toInt() > 65535)
                    fail(line, QStringLiteral("PersistentKeepalive is not off or a number of seconds"));
                _peer.persistentKeepalive = value.toInt();
            }
        } else {
            fail(line, QStringLiteral("unknown key %1 in [Peer]").arg(describeKey(key)));
        }
    }

    WgQuickConfig _config;
    Section _section = Section::None;
    bool _sawInterface = false;
    WgPeerConfig _peer{WgKey::fromHex(QByteArray(64, '0')).value(), {}, {}, {}, 0};
    // WgKey has no default constructor, so _peer starts with a filler key; this flag tells whether
    // a PublicKey line has replaced it.
    bool _peerHasKey = false;
    // Lower-case names of the single-valued keys met in the current section; cleared at each
    // header, so every peer may have its own PublicKey.
    QSet<QString> _seen;
};

} // namespace

// Only ParseFailure is turned into an error value; any other exception passes through to the
// caller.
WgQuickParseResult parseWgQuickConfig(const QByteArray& text)
{
    try {
        return Parser().run(text);
    } catch (const ParseFailure& failure) {
        return WgQuickParseError{failure.message};
    }
}
