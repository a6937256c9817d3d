#pragma once

#include "core/services/vpn/vpn_stage.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

// Waits, from the moment it is made, for the first stage other than `ignored` that
// `source` publishes through `signal`, or for the time limit. Ends once, with finished().
class StageWaiter : public QObject {
    Q_OBJECT
public:
    template <typename Source>
    StageWaiter(Source* source, void (Source::*signal)(VpnStage), VpnStage ignored, std::chrono::milliseconds timeout)
    {
        QObject::connect(source, signal, this, [this, ignored](VpnStage stage) {
            if (!_done && stage != ignored)
                _finish(stage);
        });
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] { _finish(std::nullopt); });
        _timer.start(timeout);
    }

    bool isDone() const { return _done; }
    // The stage that ended the wait; none when the time ran out.
    const std::optional<VpnStage>& stage() const { return _stage; }

signals:
    void finished();

private:
    void _finish(std::optional<VpnStage> stage)
    {
        _done = true;
        _stage = stage;
        _timer.stop();
        Q_EMIT finished();
    }

    QTimer _timer;
    bool _done = false;
    std::optional<VpnStage> _stage;
};
