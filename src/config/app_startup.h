#pragma once

#include "core/utils/url_opener.h"

#include <memory>

class QApplication;

// The start-up sequence, then the event loop. Returns the exit code. `urlOpener`, when
// given, takes the place of the desktop's handler for addresses.
int runApplication(QApplication& app, std::unique_ptr<UrlOpener> urlOpener = {});
