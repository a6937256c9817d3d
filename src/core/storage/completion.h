#pragma once

#include "core/error/failure.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// A one-shot event that one coroutine can await: completed once (later calls are ignored),
// with or without a failure, on the thread of the awaiting coroutine. Awaiting a completed
// one does not suspend; a failure is thrown to the awaiting coroutine.
class Completion {
    struct State {
        bool done = false;
        std::optional<Failure> failure;
        std::coroutine_handle<> waiter;
    };

public:
    Completion() : _state(std::make_shared<State>()) {}

    void complete(std::optional<Failure> failure = std::nullopt) const
    {
        if (_state->done)
            return;
        _state->done = true;
        _state->failure = std::move(failure);
        if (auto waiter = std::exchange(_state->waiter, {}))
            waiter.resume();
    }
    bool isDone() const { return _state->done; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
        void await_resume() const
        {
            if (state->failure)
                throw *state->failure;
        }
    };
    Awaiter operator co_await() const { return Awaiter{_state}; }

private:
    std::shared_ptr<State> _state;
};
