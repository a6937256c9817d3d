/*
 * Applies each reported stage to the attempt: a busy one starts the bring-up limit, one at rest
 * ends the watch.
 */
#include "core/services/vpn/attempt_watch.h"

void AttemptWatch::_onStage(VpnStage stage)
{
    if (isDone() || stage == VpnStage::Preparing)
        return;
    if (!isBusy(stage)) {
        _stage = stage;
        _finish(Outcome::Settled);
        return;
    }
    if (!_acknowledged) {
        _acknowledged = true;
        // Replaces the acknowledgement limit once; later busy stages do not extend it.
        _timer.start(_bringUp);
    }
}

void AttemptWatch::_finish(Outcome outcome)
{
    if (isDone())
        return;
    // Set before the signal, so slots already read the final outcome.
    _outcome = outcome;
    _timer.stop();
    Q_EMIT finished();
}
