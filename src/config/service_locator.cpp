#include "config/service_locator.h"

void initServiceLocator()
{
    sl.reset();
    // 1  ApiClient (eager) and the data layer of the features register here as they land.
}
