/*
 * Defines the two logging categories that the controller's messages use.
 */
#include "tunneld_logging.h"

Q_LOGGING_CATEGORY(lcTunnel, "tessaro.tunneld.tunnel")
Q_LOGGING_CATEGORY(lcControl, "tessaro.tunneld.control")
