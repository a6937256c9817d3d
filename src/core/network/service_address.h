#pragma once

#include "build_settings.h"

#include <QUrl>

// Whether the client may reach a service outside itself at `url`, or hand a page of one to
// the browser: an absolute https address with a host; plain http as well where
// `plainHttpAllowed`, as in development builds, whose services are the local reference
// server and its stand-ins.
bool isPermittedServiceAddress(const QUrl& url, bool plainHttpAllowed = BuildSettings::developmentBuild);
