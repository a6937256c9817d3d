/*
 * Turns loosely typed JSON values into texts and ints. The readers share one text form, so a
 * number sent as a string still reads as a number.
 */
#include "core/helpers/json_read.h"

#include "core/network/json_text.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The range check comes before the cast because converting an out-of-range double to int is
// undefined; 3000000000 becomes 2147483647.
int clampToInt(double value)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, lo, hi));
}
} // namespace

QString JsonRead::text(const QJsonValue& value)
{
    return jsonText(value);
}

QString JsonRead::textOrEmpty(const QJsonValue& value)
{
    return value.isNull() || value.isUndefined() ? QString() : text(value);
}

std::optional<QString> JsonRead::optionalText(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return text(value);
}

int JsonRead::toInt(const QJsonValue& value, int fallback)
{
    if (value.isDouble()) {
        // Integers are stored as doubles too; truncation leaves them unchanged.
        return clampToInt(std::trunc(value.toDouble()));
    }
    bool ok = false;
    // The whole trimmed text must be an integer: " 42 " gives 42, while "12.5" gives `fallback`.
    const qlonglong parsed = text(value).trimmed().toLongLong(&ok, 10);
    if (!ok)
        return fallback;
    return clampToInt(static_cast<double>(parsed));
}
