#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <stdexcept>
#include <type_traits>
#include <utility>

// The one lifetime rule for coroutines that belong to a QObject: every waiting point after
// which the coroutine touches its object is written
//
//     co_await guarded(this, someTask());
//
// The awaited work always runs to its end (a request still completes, a write is still
// made), but the coroutine resumes normally only while its owner lives. When the owner was
// deleted meanwhile, the waiting point raises OwnerGone instead; it unwinds the coroutine
// without touching the owner, and the awaiter that started the coroutine (a state holder's
// event loop, startDetached, a screen's awaited call) lets it end quietly.
//
// OwnerGone is deliberately no std::exception, so that `catch (const std::exception&)`
// never takes it for a failure; a `catch (...)` in a guarded coroutine rethrows it first
// (rethrowIfOwnerGone).
struct OwnerGone {};

// What an owner that still lives sees when work it awaited ended because the object doing
// that work was deleted: a failure like any other.
struct AbandonedWork : std::runtime_error {
    AbandonedWork() : std::runtime_error("the object doing this work was deleted") {}
};

// Inside a `catch (...)`: lets an OwnerGone go on unwinding.
inline void rethrowIfOwnerGone()
{
    try {
        throw;
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
    }
}

template <typename T>
QCoro::Task<T> guarded(const QObject* owner, QCoro::Task<T> task)
{
    const QPointer<const QObject> alive(owner);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (!alive)
                throw OwnerGone{};
        } else {
            T value = co_await std::move(task);
            if (!alive)
                throw OwnerGone{};
            co_return value;
        }
    } catch (const OwnerGone&) {
        if (!alive)
            throw;
        throw AbandonedWork{}; // another object's end, not this owner's
    } catch (...) {
        // A failure that arrives after the owner went is no longer the owner's to handle.
        if (!alive)
            throw OwnerGone{};
        throw;
    }
}

namespace guarded_detail {
template <typename Awaitable>
using AwaitResult = typename QCoro::detail::awaitable_return_type<
    decltype(std::declval<QCoro::detail::TaskPromiseBase&>().await_transform(std::declval<Awaitable>()))>::type;

template <typename Awaitable>
QCoro::Task<AwaitResult<Awaitable>> asTask(Awaitable awaitable)
{
    co_return co_await std::move(awaitable);
}
} // namespace guarded_detail

// Any other awaitable (a reply, a signal, a timer): taken over by value and awaited as a
// task of its own.
template <typename Awaitable>
    requires(!QCoro::detail::isTask<std::remove_cvref_t<Awaitable>>::value)
auto guarded(const QObject* owner, Awaitable awaitable)
{
    return guarded(owner, guarded_detail::asTask(std::move(awaitable)));
}

// The same rule for a callback the owner hands to work that may outlive it (a progress
// report): the callback does nothing once its owner is gone.
template <typename Callback>
auto whileAlive(const QObject* owner, Callback callback)
{
    return [alive = QPointer<const QObject>(owner), callback = std::move(callback)](auto&&... args) mutable {
        if (alive)
            callback(std::forward<decltype(args)>(args)...);
    };
}
