// Feeds arbitrary bytes to the readers of what the controller reads back: the userspace
// device's "get=1" answer, `wg show dump`, the crash journal, and the kernel's link and
// route notifications.
#include "device_settings.h"
#include "interface_name.h"
#include "netlink_events.h"
#include "tunnel_journal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)parseUapiGet(bytes);
    (void)parseWgDump(bytes);
    (void)changedInterfaces(bytes);
    if (const auto journal = TunnelJournal::fromJson(bytes)) {
        if (!isValidInterfaceName(journal->interfaceName) || TunnelJournal::fromJson(journal->toJson()) != journal)
            std::abort();
    }
    return 0;
}
