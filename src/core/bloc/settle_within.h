#pragma once

#include "core/bloc/state_holder.h"

#include <QCoroTask>
#include <QList>

#include <chrono>

// Waits until none of `holders` runs a handler, or `limit` has passed, whichever comes
// first. True when they all settled.
QCoro::Task<bool> settleWithin(QList<StateHolder*> holders, std::chrono::milliseconds limit);
