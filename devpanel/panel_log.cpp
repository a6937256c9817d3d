/*
 * Defines the log category; by default, messages below info are dropped.
 */
#include "panel_log.h"

Q_LOGGING_CATEGORY(lcPanel, "tessaro.devpanel", QtInfoMsg)
