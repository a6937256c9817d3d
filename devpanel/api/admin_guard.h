#pragma once

#include "http/route_server.h"

// Admin endpoints answer callers on this machine only, addressed by a loopback name (a
// page whose own name was rebound to 127.0.0.1 sends that name), and writes must be JSON,
// which a page in a browser cannot send across sites without asking first.
Handler adminGuarded(Handler handler);
