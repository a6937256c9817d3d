import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// One fact about the connection: a glyph tile, the title, and the value (two lines at most).
// As a skeleton the value stays in place, hidden under a placeholder.
GlassTile {
    id: root
    property string icon
    property string title
    property string value
    property bool monospaced: false
    property bool skeleton: false

    padding: 0
    implicitHeight: Math.max(glyph.height, texts.implicitHeight) + 28
    Accessible.name: title + ": " + (skeleton ? "loading" : value)

    GlyphTile {
        id: glyph
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        size: 42
        MaterialIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 20
            color: AppTheme.colors.accentText
        }
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        StyledText {
            width: parent.width
            textStyle: AppTheme.styles.eyebrow
            text: root.title.toUpperCase()
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            width: parent.width
            height: valueText.implicitHeight
            StyledText {
                id: valueText
                objectName: "cardValue"
                width: parent.width
                visible: !root.skeleton
                textStyle: root.monospaced ? AppTheme.styles.mono.withSize(15) : AppTheme.styles.titleSmall
                text: root.value
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
            Skeleton {
                visible: root.skeleton
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width * 0.55
                height: Math.min(parent.height, 16)
            }
        }
    }
}
