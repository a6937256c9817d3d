#pragma once

#include <QLoggingCategory>

// The panel's diagnostic log. Lines begin with an area word and a colon; no password,
// token, code, key or tunnel configuration is ever written to it.
Q_DECLARE_LOGGING_CATEGORY(lcPanel)
