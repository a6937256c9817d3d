#include "config/service_locator.h"

#include "core/network/api_client.h"

void initServiceLocator()
{
    sl.reset();
    // 1  ApiClient, eager: fully constructed with its settings and interceptors.
    sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>());
    // The data layer of the features registers below as it lands.
}
