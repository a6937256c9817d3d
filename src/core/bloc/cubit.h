#pragma once

#include "core/bloc/state_holder.h"

// A state holder driven by method calls. The state is an immutable value with
// operator==; a state equal to the current one is never emitted.
//
// A subclass exposes the state to QML with
//   Q_PROPERTY(MyState state READ state NOTIFY stateChanged)
template <typename State>
class Cubit : public StateHolder {
public:
    const State& state() const { return _state; }

protected:
    explicit Cubit(State initial, QObject* parent = nullptr) : StateHolder(parent), _state(std::move(initial)) {}

    // Replaces the state and notifies, unless it equals the current one or the holder is closed.
    void emitState(State next)
    {
        if (_closed || next == _state)
            return;
        _state = std::move(next);
        Q_EMIT stateChanged();
    }

private:
    State _state;
};
