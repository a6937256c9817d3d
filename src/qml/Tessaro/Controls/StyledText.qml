import QtQuick
import Tessaro.Theme

// Text in one of the theme's named styles. Screen readers read it as a static text
// (a control that shows it as its own label sets Accessible.ignored on it).
Text {
    property textStyle textStyle: AppTheme.styles.bodyMedium

    font: textStyle.font
    color: textStyle.color
    lineHeightMode: Text.ProportionalHeight
    lineHeight: textStyle.lineHeight > 0 ? textStyle.lineHeight : 1.0
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
