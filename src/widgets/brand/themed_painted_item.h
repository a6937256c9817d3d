#pragma once

#include "core/theme/theme_colors.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A painted item that draws with the colours of the theme in force, or with the record
// set on it (tests, previews). It repaints whenever its colours change.
class ThemedPaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(ThemeColors colors READ colors WRITE setColors NOTIFY colorsChanged)
public:
    explicit ThemedPaintedItem(QQuickItem* parent = nullptr);

    const ThemeColors& colors() const;
    void setColors(const ThemeColors& colors);

signals:
    void colorsChanged();

private:
    std::optional<ThemeColors> _own;
};
