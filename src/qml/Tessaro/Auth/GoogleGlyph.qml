import QtQuick
import Tessaro.Theme

// The leading mark of the Google button: a bold "G" in the display face.
Text {
    text: "G"
    font.family: AppFonts.display
    font.weight: 800
    font.pixelSize: 17
    lineHeightMode: Text.ProportionalHeight
    lineHeight: 1.0
    color: AppTheme.colors.onAccent
    Accessible.ignored: true
}
