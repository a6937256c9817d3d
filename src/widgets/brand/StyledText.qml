import QtQuick
import Tessaro

// Text in one of the theme's named styles.
Text {
    property textStyle textStyle: AppTheme.styles.bodyMedium

    font: textStyle.font
    color: textStyle.color
    lineHeightMode: Text.ProportionalHeight
    lineHeight: textStyle.lineHeight > 0 ? textStyle.lineHeight : 1.0
    textFormat: Text.PlainText
}
