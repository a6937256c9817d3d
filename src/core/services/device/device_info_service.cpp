/*
 * Keeps the identity of this installation and builds the device payload from it. initialize()
 * fetches the package information and makes sure LocalStore has an installation id; before that
 * the package getters answer with their fallbacks. Only the package information is held here: the
 * id is read from the store and the OS text from the platform on each call.
 */
#include "core/services/device/device_info_service.h"

#include "core/app/app_services.h"
#include "core/storage/local_store.h"

#include <QRandomGenerator>

namespace {
const QString kInstallationIdKey = QStringLiteral("installationId");
} // namespace

DeviceInfoService& DeviceInfoService::instance()
{
    return AppServices::current().get<DeviceInfoService>();
}

DeviceInfoService::DeviceInfoService(std::shared_ptr<DeviceInfoPlatform> platform, QObject* parent)
    : QObject(parent), _platform(std::move(platform))
{
}

QCoro::Task<> DeviceInfoService::initialize()
{
    _package = co_await _platform->packageInfo();
    // Emitted before the id is stored, so version bindings update even when storing fails.
    Q_EMIT packageInfoChanged();
    if (installationId().isEmpty())
        co_await LocalStore::instance().put(kInstallationIdKey, _generateUuid());
}

QString DeviceInfoService::installationId() const
{
    const QJsonValue stored = LocalStore::instance().get(kInstallationIdKey);
    // A stored value that is not text counts as no id, and initialize() then replaces it.
    return stored.isString() ? stored.toString() : QString();
}

int DeviceInfoService::appBuild() const
{
    if (!_package.buildNumber)
        return 1;
    bool ok = false;
    // "42" gives 42, while "42-beta" and an empty text give 1.
    const int build = _package.buildNumber->toInt(&ok, 10);
    return ok ? build : 1;
}

QString DeviceInfoService::version() const
{
    return _package.version.value_or(QStringLiteral("0.0.0"));
}

QString DeviceInfoService::packageName() const
{
    return _package.packageName.value_or(QString());
}

QString DeviceInfoService::osVersion() const
{
    const QString text = _platform->osVersionText().trimmed();
    if (text.size() <= maxOsVersionLength)
        return text;
    // The cut can leave a space at the end: when the 64th character is a single space, 63
    // characters remain.
    return text.left(maxOsVersionLength).trimmed();
}

QJsonObject DeviceInfoService::devicePayload() const
{
    return QJsonObject{
        {QStringLiteral("installationId"), installationId()},
        {QStringLiteral("platform"), QStringLiteral("DESKTOP")},
        {QStringLiteral("model"), _platform->osName()},
        {QStringLiteral("osVersion"), osVersion()},
        {QStringLiteral("appVersion"), version()},
        {QStringLiteral("appBuild"), appBuild()},
    };
}

QString DeviceInfoService::_generateUuid()
{
    static const char digits[] = "0123456789abcdef";
    QRandomGenerator* random = QRandomGenerator::system(); // the OS's secure source
    auto group = [&](int count) {
        QString out;
        // bounded(16) gives 0 to 15, one index for each hex digit.
        for (int i = 0; i < count; ++i)
            out.append(QLatin1Char(digits[random->bounded(16)]));
        return out;
    };
    const QString a = group(8);
    const QString b = group(4);
    const QString c = QStringLiteral("4") + group(3);
    const QString d = group(4);
    const QString e = group(12);
    // 32 digits and four hyphens make 36 characters.
    return a + QLatin1Char('-') + b + QLatin1Char('-') + c + QLatin1Char('-') + d + QLatin1Char('-') + e;
}
