import QtQuick
import Tessaro.Theme

// One glyph of the rounded Material icon font, named as in the icon set ("shield", "speed").
Text {
    property string name
    property real size: 22

    text: name
    font.family: AppFonts.icons
    font.pixelSize: Math.round(size)
    color: AppTheme.colors.textPrimary
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    renderType: Text.QtRendering
    Accessible.ignored: true
}
