// Feeds arbitrary lines to the control socket's request parser and answers what it reads.
#include "control_request.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto result = parseControlRequest(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QByteArray answer = result.ok ? controlAnswer(result.request.id, QJsonObject{{QStringLiteral("ok"), true}})
                                        : controlError(result.id, result.error);
    // Every answer is exactly one line.
    if (answer.count('\n') != 1 || !answer.endsWith('\n'))
        std::abort();
    return 0;
}
