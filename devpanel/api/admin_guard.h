#pragma once

#include "http/route_server.h"

// Admin endpoints answer callers on this machine only, and writes must be JSON, which
// a page in a browser cannot send across sites without asking first.
Handler adminGuarded(Handler handler);
