#pragma once

#include "core/bloc/cubit.h"
#include "core/utils/logging.h"

#include <QCoroSignal>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <tuple>
#include <variant>

// A state holder driven by typed events. Each event kind has one handler coroutine,
// registered with on<Kind>(&Derived::_onKind). add() starts the handler at once and does
// not wait for it: handlers run concurrently and interleave at their waiting points. A
// handler that emits computes the next state from state() as it stands at that moment.
template <typename State, typename... Events>
class Bloc : public Cubit<State> {
public:
    using Event = std::variant<Events...>;

    void add(Event event)
    {
        std::visit([this](auto&& e) { this->_dispatch(std::move(e)); }, std::move(event));
    }

    // Number of handlers still running.
    int pendingHandlers() const { return _pending; }

    // Completes when no handler is running (for tests and orderly shutdown).
    QCoro::Task<> settled()
    {
        while (_pending > 0)
            co_await qCoro(this, &StateHolder::handlersIdle);
    }

protected:
    explicit Bloc(State initial, QObject* parent = nullptr) : Cubit<State>(std::move(initial), parent) {}

    template <typename E, typename Derived>
    void on(QCoro::Task<> (Derived::*handler)(E))
    {
        std::get<Handler<E>>(_handlers) = [this, handler](E e) {
            return (static_cast<Derived*>(this)->*handler)(std::move(e));
        };
    }

private:
    template <typename E>
    using Handler = std::function<QCoro::Task<>(E)>;

    template <typename E>
    void _dispatch(E e)
    {
        auto& handler = std::get<Handler<std::decay_t<E>>>(_handlers);
        if (!handler) {
            qCWarning(lcState) << "State: event without a handler dropped in" << this->metaObject()->className();
            return;
        }
        _run(handler(std::move(e)));
    }

    QCoro::Task<> _run(QCoro::Task<> handler)
    {
        ++_pending;
        try {
            co_await std::move(handler);
        } catch (const std::exception& error) {
            qCWarning(lcState).noquote() << "State: handler failed in" << this->metaObject()->className() << error.what();
        } catch (...) {
            qCWarning(lcState).noquote() << "State: handler failed in" << this->metaObject()->className();
        }
        if (--_pending == 0)
            Q_EMIT this->handlersIdle();
    }

    std::tuple<Handler<Events>...> _handlers;
    int _pending = 0;
};
