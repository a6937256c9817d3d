/*
 * Looks up a fixed sample location by two-letter country code, with at most one row per country; a
 * code without a row gives nullopt, which the caller has to handle.
 */
#include "standins/geo_table.h"

namespace {
// The initialisers follow the field order of GeoEntry. Names such as São Paulo hold non-ASCII
// bytes, so readers must decode them as UTF-8, while codes, time zone ids and offsets are plain
// ASCII. The offsets are fixed standard-time values without daylight saving.
const GeoEntry kTable[] = {
    {"PT", "Portugal", "Lisbon", "11", "Lisbon", "1100-148", 38.7223, -9.1393, "Europe/Lisbon", "+00:00"},
    {"DE", "Germany", "Hesse", "HE", "Frankfurt", "60311", 50.1109, 8.6821, "Europe/Berlin", "+01:00"},
    {"NL", "Netherlands", "North Holland", "NH", "Amsterdam", "1012", 52.3676, 4.9041, "Europe/Amsterdam", "+01:00"},
    {"GB", "United Kingdom", "England", "ENG", "London", "EC1A", 51.5072, -0.1276, "Europe/London", "+00:00"},
    {"US", "United States", "New York", "NY", "New York", "10001", 40.7128, -74.0060, "America/New_York", "-05:00"},
    {"JP", "Japan", "Tokyo", "13", "Tokyo", "100-0001", 35.6762, 139.6503, "Asia/Tokyo", "+09:00"},
    {"SG", "Singapore", "Singapore", "SG", "Singapore", "018989", 1.3521, 103.8198, "Asia/Singapore", "+08:00"},
    {"BR", "Brazil", "São Paulo", "SP", "São Paulo", "01000-000", -23.5505, -46.6333, "America/Sao_Paulo", "-03:00"},
    {"FR", "France", "Île-de-France", "IDF", "Paris", "75001", 48.8566, 2.3522, "Europe/Paris", "+01:00"},
    {"CA", "Canada", "Ontario", "ON", "Toronto", "M5H", 43.6532, -79.3832, "America/Toronto", "-05:00"},
    {"AU", "Australia", "New South Wales", "NSW", "Sydney", "2000", -33.8688, 151.2093, "Australia/Sydney", "+10:00"},
};
} // namespace

std::optional<GeoEntry> geoForCountry(const QString& countryCode)
{
    for (const GeoEntry& entry : kTable) {
        // Case does not matter, so "pt" finds the "PT" row. The returned copy points at string
        // literals, which stay valid for the whole run.
        if (countryCode.compare(QLatin1String(entry.countryCode), Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}
