/*
 * Defines the logging category that the bridge's messages go through.
 */
#include "testing/bridge_log.h"

Q_LOGGING_CATEGORY(lcBridge, "tessaro.bridge")
