#pragma once

#include "core/error/failure.h"
#include "core/helpers/toast_notifications.h"
#include "core/network/api_answer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

// How one request through ApiClient ended, for tests: the answer, or the failure it threw
// (and whether it was thrown as ApiFailure, so that `catch (const ApiFailure&)` works).
struct ApiOutcome {
    std::optional<ApiAnswer> answer;
    std::optional<Failure> failure;
    bool thrownAsApiFailure = false;
};

// Runs the request to its end on a nested event loop.
ApiOutcome awaitOutcome(QCoro::Task<ApiAnswer> request);

// Collects every toast announced while it lives.
class ToastRecorder : public QObject {
public:
    ToastRecorder();
    QList<ToastRecord> toasts;
};
