// The IP lookup service's answer.
#include "core/helpers/json_read.h"
#include "features/network_info/data/models/network_info_model.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

// Parses arbitrary bytes as JSON, builds the model from any object, and requires its own text to
// read back as an object before converting it to an entity. A MalformedRecord is an accepted
// outcome; other exceptions escape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    try {
        const NetworkInfoModel model = NetworkInfoModel::fromJson(doc.object());
        if (!QJsonDocument::fromJson(model.toJson()).isObject())
            std::abort(); // the model's own form must be valid JSON
        (void)model.toEntity();
    } catch (const MalformedRecord&) {
    }
    return 0;
}
