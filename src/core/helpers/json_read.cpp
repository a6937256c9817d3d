#include "core/helpers/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
int clampToInt(double value)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, lo, hi));
}
} // namespace

QString JsonRead::text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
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
    const qlonglong parsed = text(value).trimmed().toLongLong(&ok, 10);
    if (!ok)
        return fallback;
    return clampToInt(static_cast<double>(parsed));
}
