#pragma once

#include "config/tessaro_app.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

// The end of a run, once the event loop has stopped, in this order: the state holders
// close and their running handlers end (at most `settleLimit`), the store closes with every
// pending write persisted, then the screens and AppState go, while the application object
// still exists. Never throws.
QCoro::Task<> shutDown(std::unique_ptr<TessaroApp> root, std::chrono::milliseconds settleLimit);
