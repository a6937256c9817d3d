// The bootstrap document as the API or the cache delivers it.
#include "core/services/bootstrap/bootstrap.h"

#include <QJsonDocument>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (doc.isObject()) {
        const Bootstrap b = Bootstrap::fromJson(doc.object());
        (void)(b == Bootstrap());
    }
    return 0;
}
