#pragma once

#include "core/app/service_locator.h"

// Performs every registration of the registry `sl`, in order. Called once at start-up
// before any lookup.
void initServiceLocator();
