// Request lines of the test bridge and the item paths inside them: never a crash, never a
// hang, and a request is either accepted whole or refused with a reason.
#include "testing/bridge_request.h"
#include "testing/item_path.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ParsedBridgeRequest parsed = parseBridgeRequest(line);
    if (parsed.request.has_value() == !parsed.error.isEmpty())
        __builtin_trap();
    if (parsed.request && parsed.request->arguments.size() > BridgeRequest::maxArguments)
        __builtin_trap();

    const ItemPath path = ItemPath::parse(QString::fromUtf8(line));
    if (path.error.isEmpty() == path.steps.isEmpty() || path.steps.size() > ItemPath::maxSteps)
        __builtin_trap();
    return 0;
}
