#pragma once

#include <QString>
#include <optional>

// Where an address "is", for the IP lookup stand-in: one entry per country the demo
// catalogue uses, plus the home country of callers that are not in a tunnel.
struct GeoEntry {
    const char* countryCode;
    const char* country;
    const char* region;
    const char* regionCode;
    const char* city;
    const char* postal;
    double latitude;
    double longitude;
    const char* timezone;
    const char* utcOffset;
};

std::optional<GeoEntry> geoForCountry(const QString& countryCode);
