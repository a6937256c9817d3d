#pragma once

#include <QLoggingCategory>

// The test bridge's log area ("Bridge: ...").
Q_DECLARE_LOGGING_CATEGORY(lcBridge)
