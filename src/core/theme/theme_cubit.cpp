/*
 * Holds the current theme mode and keeps it in step with the local store: construction reads the
 * stored name, and a toggle publishes the new mode before writing it back.
 */
#include "core/theme/theme_cubit.h"

#include "core/async/detached.h"
#include "core/storage/local_store.h"
#include "core/utils/logging.h"

ThemeCubit::ThemeCubit(QObject* parent) : Cubit(ThemeMode::Dark, parent)
{
    getThemeMode();
}

void ThemeCubit::getThemeMode()
{
    if (!LocalStore::isOpen()) {
        qCWarning(lcUi) << "Theme: store not open, keeping the current mode";
        return;
    }
    const QJsonValue stored = LocalStore::instance().get(QLatin1String(storeKey));
    if (stored.isUndefined() || stored.isNull())
        return;
    if (const auto mode = ThemeModes::fromName(stored.toString()))
        emitState(*mode);
    else
        qCWarning(lcUi) << "Theme: stored mode not recognised, keeping the current mode";
}

void ThemeCubit::changeTheme()
{
    // System counts as not dark, so a toggle from System gives Dark, not Light.
    if (state() == ThemeMode::Dark)
        setLight();
    else
        setDark();
    // setLight and setDark only publish, so the save has to follow them: it writes state() as it
    // stands then.
    saveThemeMode();
}

void ThemeCubit::saveThemeMode()
{
    if (!LocalStore::isOpen()) {
        qCWarning(lcUi) << "Theme: store not open, mode not saved";
        return;
    }
    startDetached(LocalStore::instance().put(QLatin1String(storeKey), ThemeModes::name(state())), lcUi(),
                  "Theme: saving the mode failed");
}

void ThemeCubit::setDark()
{
    emitState(ThemeMode::Dark);
}
void ThemeCubit::setLight()
{
    emitState(ThemeMode::Light);
}
