/*
 * Formats byte counts, orders servers and rates line speeds; both ratings first bring their
 * figures to Mbps through one shared conversion.
 */
#include "core/helpers/helpers.h"

#include <algorithm>
#include <cmath>

namespace {
// Both speeds in Mbps.
std::pair<double, double> inMbps(const QString& unit, double download, double upload)
{
    // The unit matches in any letter case; every other unit is taken as Mbps already.
    if (unit.toLower() == QLatin1StringView("kbps"))
        return {download / 1000.0, upload / 1000.0};
    return {download, upload};
}
} // namespace

QString Helpers::bytes(qint64 n)
{
    if (n < 1)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    // The integer part of log base 1024, computed exactly (floating logarithms land just
    // below whole powers).
    int i = 0;
    double scale = 1.0;
    // 1536 passes one step and gives "1.5 KB"; 1048575 is still below 1024 squared and rounds to
    // "1024.0 KB". The bound of 4 keeps larger counts in TB.
    while (i < 4 && static_cast<double>(n) >= scale * 1024.0) {
        scale *= 1024.0;
        ++i;
    }
    return QString::number(static_cast<double>(n) / scale, 'f', 1) + QLatin1Char(' ') + QLatin1StringView(units[i]);
}

void Helpers::sortServerList(QList<VpnServerEntity>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const VpnServerEntity& a, const VpnServerEntity& b) {
        if (a.loadPercent() != b.loadPercent())
            return a.loadPercent() < b.loadPercent();
        return a.name() < b.name(); // UTF-16 code units
    });
}

QString Helpers::getNetworkQuality(const QString& unit, double download, double upload)
{
    const auto [down, up] = inMbps(unit, download, upload);
    // Comparisons with NaN are false, so a missing figure never rates well.
    if (down >= 50 && up >= 10)
        return QStringLiteral("Excellent");
    // Both speeds must reach a tier: 60 down with 4 up misses the first two and rates "Average".
    if (down >= 20 && up >= 5)
        return QStringLiteral("Good");
    if (down >= 5 && up >= 1)
        return QStringLiteral("Average");
    return QStringLiteral("Poor");
}

QString Helpers::calculateNetworkScorePercentage(const QString& unit, double download, double upload)
{
    const auto [down, up] = inMbps(unit, download, upload);
    // 50 down and 25 up give 35 + 15, so "50.00%"; faster lines can exceed 100 and are clamped
    // below.
    double score = down / 100.0 * 70.0 + up / 50.0 * 30.0;
    // Has to come before the clamp, which would pass NaN through unchanged.
    if (std::isnan(score))
        score = 0;
    score = std::clamp(score, 0.0, 100.0);
    return QString::number(score, 'f', 2) + QLatin1Char('%');
}
