/*
 * Reads a processor load from JSON, with the percent as number or text, and formats it for
 * display.
 */
#include "core/services/device/cpu_usage.h"

#include <cmath>

QString CpuUsage::formatted() const
{
    // Halves round away from zero: 12.5 gives "13%".
    return QString::number(static_cast<qint64>(std::round(percent))) + u'%';
}

CpuUsage CpuUsage::fromJson(const QJsonObject& object)
{
    CpuUsage usage;
    const QJsonValue percent = object.value(QLatin1String("percent"));
    if (percent.isDouble()) {
        usage.percent = percent.toDouble();
    } else if (percent.isString()) {
        bool ok = false;
        const double parsed = percent.toString().trimmed().toDouble(&ok);
        // Text such as "inf" or "nan" parses as a double, so it is turned to 0 here.
        usage.percent = ok && std::isfinite(parsed) ? parsed : 0;
    }
    usage.isDevice = object.value(QLatin1String("scope")) == QLatin1String("device");
    return usage;
}
