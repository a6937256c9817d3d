#include "core/theme/text_style.h"

#include "core/theme/app_theme.h"

QFont TextStyle::font() const
{
    QFont f(family);
    // QFont takes whole pixel sizes only; a point size converted at the screen's logical
    // resolution keeps fractional sizes such as 12.5 exact.
    f.setPointSizeF(AppTheme::points(size));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

TextStyle TextStyle::withSize(double px) const
{
    TextStyle s = *this;
    s.size = px;
    return s;
}

TextStyle TextStyle::withWeight(int w) const
{
    TextStyle s = *this;
    s.weight = w;
    return s;
}

TextStyle TextStyle::withColor(const QColor& c) const
{
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle TextStyle::withLetterSpacing(double px) const
{
    TextStyle s = *this;
    s.letterSpacing = px;
    return s;
}
