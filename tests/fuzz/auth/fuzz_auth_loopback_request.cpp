// Any bytes a local process can send to the sign-in callback listener: the reader must
// answer Complete, Incomplete, Malformed or TooLarge without crashing, and whatever it
// reads must hold together.
#include "core/network/loopback/loopback_request.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = LoopbackRequestParser::parse(input);
    if (parsed.status == LoopbackRequestParser::Status::Complete) {
        const LoopbackRequest& request = parsed.request;
        if (!request.target.startsWith('/') || request.method.isEmpty() || request.method.size() > 16)
            std::abort();
        for (const auto& [name, value] : request.query) {
            if (request.queryValue(name) == std::nullopt)
                std::abort();
        }
    }
    if (input.size() > LoopbackRequestParser::maxHeadSize && parsed.status == LoopbackRequestParser::Status::Incomplete)
        std::abort(); // a head that never ends must not be buffered without bound
    LoopbackRequestParser::parseQuery(input);
    return 0;
}
