#pragma once

#include "core/services/vpn/vpn_stage.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

// Follows one connection attempt from the start request to its outcome: the first stage
// other than "preparing" must come within `acknowledgement`, and a stage at rest
// (connected, disconnected, denied, error) within `bringUp` after that. Armed before the
// start request, since the controller may report before it answers. Ends once, with
// finished().
class AttemptWatch : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Pending,
        Settled,         // stage() holds the stage at rest
        NotAcknowledged, // no stage at all in time
        NeverCameUp,     // acknowledged, but still busy at the limit
        Cancelled,       // the user asked to disconnect
        ControllerLost,  // the controller went away meanwhile
    };

    template <typename Source>
    AttemptWatch(Source* source, void (Source::*signal)(VpnStage), std::chrono::milliseconds acknowledgement,
                 std::chrono::milliseconds bringUp)
        : _bringUp(bringUp)
    {
        QObject::connect(source, signal, this, &AttemptWatch::_onStage);
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, this,
                         [this] { _finish(_acknowledged ? Outcome::NeverCameUp : Outcome::NotAcknowledged); });
        _timer.start(acknowledgement);
    }

    bool isDone() const { return _outcome != Outcome::Pending; }
    Outcome outcome() const { return _outcome; }
    const std::optional<VpnStage>& stage() const { return _stage; }
    // Ends the watch from outside (a disconnect, the controller's loss).
    void end(Outcome outcome) { _finish(outcome); }

signals:
    void finished();

private:
    void _onStage(VpnStage stage);
    void _finish(Outcome outcome);

    std::chrono::milliseconds _bringUp;
    QTimer _timer;
    bool _acknowledged = false;
    Outcome _outcome = Outcome::Pending;
    std::optional<VpnStage> _stage;
};
