/*
 * Tries the sources in a fixed order and returns the first hit: the test variable if the build
 * allows it, then the client configuration, then the built-in value.
 */
#include "core/network/outside_service_url.h"

#include "build_settings.h"
#include "core/network/client_config_file.h"

QString outsideServiceUrl(const char* builtIn, const char* testVariable, const char* configKey)
{
    if constexpr (BuildSettings::testBridge) {
        if (const QString url = qEnvironmentVariable(testVariable); !url.isEmpty())
            return url;
    }
    if (configKey) {
        if (auto address = ClientConfigFile::installed().address(QString::fromLatin1(configKey)))
            return *address;
    }
    return QString::fromUtf8(builtIn);
}
