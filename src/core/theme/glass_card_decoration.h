#pragma once

#include "core/theme/box_decoration.h"
#include "core/theme/theme_colors.h"

#include <optional>

// The decoration of glass cards and tiles; `lime` marks a highlighted card.
BoxDecoration glassCardDecoration(const ThemeColors& colors, double radius, std::optional<QColor> fill = std::nullopt,
                                  bool lime = false);
