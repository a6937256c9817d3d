import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// A country flag in a glyph tile; the flag emoji, or a globe, when the picture is missing.
GlyphTile {
    id: root
    property string picture          // e.g. "assets/flags/de.png"
    property string flagText
    property bool active: false
    readonly property real side: size * 0.6

    highlighted: active

    RoundedPicture {
        id: picture
        anchors.centerIn: parent
        width: root.side
        height: root.side
        radius: root.side / 2
        source: root.picture
    }
    Text {
        anchors.centerIn: parent
        visible: !picture.loaded
        text: root.flagText !== "" ? root.flagText : "🌐"
        textFormat: Text.PlainText
        font.pixelSize: Math.max(1, Math.round(root.side * 0.7))
        color: AppTheme.colors.textPrimary
    }
}
