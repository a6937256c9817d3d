import QtQuick
import Tessaro.Theme

// A title with its first occurrence of `highlight` accented.
Text {
    id: root
    property string headline
    property string highlight
    property var headlineStyle: undefined
    readonly property textStyle base: headlineStyle === undefined ? AppTheme.styles.headlineMedium : headlineStyle
    readonly property int at: highlight === "" ? -1 : headline.indexOf(highlight)

    function escaped(s) {
        return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    font: base.font
    color: AppTheme.colors.textPrimary
    lineHeightMode: Text.ProportionalHeight
    lineHeight: base.lineHeight > 0 ? base.lineHeight : 1.0
    wrapMode: Text.WordWrap
    textFormat: Text.StyledText
    text: at < 0 ? escaped(headline)
                 : escaped(headline.substring(0, at))
                   + "<font color=\"" + (AppTheme.dark ? AppTheme.colors.accent : AppTheme.colors.accentText) + "\">"
                   + escaped(highlight) + "</font>" + escaped(headline.substring(at + highlight.length))
}
