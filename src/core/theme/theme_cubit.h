#pragma once

#include "core/bloc/cubit.h"
#include "core/theme/theme_mode.h"

#include <QtQml/qqmlregistration.h>

// The chosen theme mode, kept in the local store under `themeMode`.
class ThemeCubit : public Cubit<ThemeMode> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application's state holders")
    Q_PROPERTY(ThemeModes::Mode mode READ mode NOTIFY stateChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY stateChanged)
public:
    static constexpr auto storeKey = "themeMode";

    // Starts dark, then at once publishes the stored mode, if any.
    explicit ThemeCubit(QObject* parent = nullptr);

    ThemeMode mode() const { return state(); }
    bool isDark() const { return state() == ThemeMode::Dark; }

    void getThemeMode();
    Q_INVOKABLE void changeTheme();
    void saveThemeMode();
    Q_INVOKABLE void setDark();
    Q_INVOKABLE void setLight();
};
