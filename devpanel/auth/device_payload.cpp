/*
 * Turns a client's JSON description of a device into a DevicePayload, stopping at the first member
 * that is wrong. Text members pass through readText, then the installation id, the build number
 * and the platform get checks or mapping of their own. `error` is written only on failure, so it
 * has meaning only after nullopt.
 */
#include "auth/device_payload.h"

#include <QRegularExpression>
#include <cmath>

namespace {
// An optional member that is absent or null returns true and leaves `out` alone, so the struct's
// default stands. Length is measured before trimming, so surrounding blanks count towards the
// limit.
bool readText(const QJsonObject& object, const char* key, bool required, qsizetype maxLength, QString* out,
              QString* error)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        if (required)
            *error = QStringLiteral("`%1` is required.").arg(QLatin1String(key));
        return !required;
    }
    if (!value.isString() || value.toString().size() > maxLength) {
        *error = QStringLiteral("`%1` must be a text of at most %2 characters.").arg(QLatin1String(key)).arg(maxLength);
        return false;
    }
    *out = value.toString().trimmed();
    return true;
}
} // namespace

std::optional<DevicePayload> readDevicePayload(const QJsonObject& object, QString* error)
{
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    DevicePayload device;
    if (!readText(object, "installationId", true, 64, &device.installationId, error)
        || !readText(object, "platform", true, 32, &device.platform, error)
        || !readText(object, "model", false, 64, &device.model, error)
        || !readText(object, "osVersion", false, 128, &device.osVersion, error)
        || !readText(object, "appVersion", false, 32, &device.appVersion, error))
        return std::nullopt;
    // Trimming can leave an empty id; the pattern's minimum of one character refuses it.
    if (!idPattern.match(device.installationId).hasMatch()) {
        *error = QStringLiteral("`installationId` may hold only letters, digits and '-'.");
        return std::nullopt;
    }
    const QJsonValue build = object.value(QLatin1String("appBuild"));
    if (!build.isUndefined() && !build.isNull()) {
        // The range and trunc tests make the later cast exact: 12 passes, 12.5 and -1 are refused.
        const double number = build.toDouble(-1);
        if (!build.isDouble() || number < 0 || number > 2147483647.0 || std::trunc(number) != number) {
            *error = QStringLiteral("`appBuild` must be a whole number.");
            return std::nullopt;
        }
        device.appBuild = qint64(number);
    }
    // Upper-casing comes first so that "desktop" with model "Linux" also ends as LINUX; an
    // unrecognised model leaves DESKTOP.
    device.platform = device.platform.toUpper();
    // Desktop clients name their operating system in `model`; the device list shows it
    // as the platform.
    if (device.platform == u"DESKTOP") {
        const QString os = device.model.toLower();
        if (os == u"windows")
            device.platform = QStringLiteral("WINDOWS");
        else if (os == u"linux")
            device.platform = QStringLiteral("LINUX");
        else if (os == u"macos")
            device.platform = QStringLiteral("MACOS");
    }
    return device;
}
