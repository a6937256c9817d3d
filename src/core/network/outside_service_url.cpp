#include "core/network/outside_service_url.h"

#include "build_settings.h"

QString outsideServiceUrl(const char* builtIn, const char* testVariable)
{
    if constexpr (BuildSettings::testBridge) {
        if (const QString url = qEnvironmentVariable(testVariable); !url.isEmpty())
            return url;
    }
    return QString::fromUtf8(builtIn);
}
