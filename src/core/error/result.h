#pragma once

#include "core/error/failure.h"

#include <utility>
#include <variant>

// The empty value of operations that succeed without a result.
struct Unit {
    bool operator==(const Unit&) const = default;
};

// Failure-or-value: what data sources, repositories and use cases return.
template <typename T>
class Result {
public:
    Result(T value) : _v(std::in_place_index<1>, std::move(value)) {}
    Result(Failure failure) : _v(std::in_place_index<0>, std::move(failure)) {}
    Result(ApiFailure f) : Result(Failure(std::move(f))) {}
    Result(NetworkFailure f) : Result(Failure(std::move(f))) {}
    Result(UnknownFailure f) : Result(Failure(std::move(f))) {}
    Result(LocalDatabaseFailure f) : Result(Failure(std::move(f))) {}

    bool isOk() const { return _v.index() == 1; }
    bool isFailure() const { return _v.index() == 0; }
    const T& value() const { return std::get<1>(_v); }
    T& value() { return std::get<1>(_v); }
    const Failure& failure() const { return std::get<0>(_v); }

    // Calls onFailure(failure) or onValue(value), whichever applies.
    template <typename F, typename V>
    auto fold(F&& onFailure, V&& onValue) const
    {
        return isOk() ? std::forward<V>(onValue)(value()) : std::forward<F>(onFailure)(failure());
    }

    bool operator==(const Result&) const = default;

private:
    std::variant<Failure, T> _v;
};
