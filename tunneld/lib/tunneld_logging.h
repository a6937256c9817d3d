#pragma once

#include <QLoggingCategory>

// Log areas of the tunnel controller. Messages begin with the area word and a colon
// ("Tunnel: handshake completed"); keys and whole configurations are never written.
Q_DECLARE_LOGGING_CATEGORY(lcTunnel)
Q_DECLARE_LOGGING_CATEGORY(lcControl)
