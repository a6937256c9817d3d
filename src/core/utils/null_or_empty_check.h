#pragma once

#include <optional>

// isNullOrEmpty: true for none and for an empty collection, false for anything else.
struct NullOrEmptyCheck {
    template <typename C>
    static bool isNullOrEmpty(const C* value)
    {
        return value == nullptr || value->isEmpty();
    }
    template <typename C>
    static bool isNullOrEmpty(const std::optional<C>& value)
    {
        return !value || value->isEmpty();
    }
    template <typename C>
    static bool isNotNullAndNotEmpty(const C* value)
    {
        return !isNullOrEmpty(value);
    }
    template <typename C>
    static bool isNotNullAndNotEmpty(const std::optional<C>& value)
    {
        return !isNullOrEmpty(value);
    }
};
