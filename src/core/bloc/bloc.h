#pragma once

#include "core/async/guarded.h"
#include "core/bloc/cubit.h"
#include "core/utils/logging.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <tuple>
#include <variant>

// A state holder driven by typed events. Each event kind has one handler coroutine,
// registered with on<Kind>(&Derived::_onKind). add() starts the handler at once and does
// not wait for it: handlers run concurrently and interleave at their waiting points. A
// handler that emits computes the next state from state() as it stands at that moment.
// A handler guards its waiting points with guarded(this, ...): a holder deleted while a
// handler waits is never touched again, by the handler or by this loop.
template <typename State, typename... Events>
class Bloc : public Cubit<State> {
public:
    using Event = std::variant<Events...>;

    void add(Event event)
    {
        std::visit([this](auto&& e) { this->_dispatch(std::move(e)); }, std::move(event));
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
        ++this->_pending;
        try {
            co_await guarded(this, std::move(handler));
        } catch (const OwnerGone&) {
            co_return; // the holder is gone: nothing of it may be touched
        } catch (const std::exception& error) {
            qCWarning(lcState).noquote() << "State: handler failed in" << this->metaObject()->className()
                                         << error.what();
        } catch (...) {
            qCWarning(lcState).noquote() << "State: handler failed in" << this->metaObject()->className();
        }
        if (--this->_pending == 0)
            Q_EMIT this->handlersIdle();
    }

    std::tuple<Handler<Events>...> _handlers;
};
