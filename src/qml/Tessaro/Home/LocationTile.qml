import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// One location of the locations panel: flag, title, the location when it differs from
// the title, and a "Selected" chip on the chosen one. The whole card is one button.
GlassCard {
    id: root
    property string picture
    property string flagText
    property string title
    property string subtitle
    property bool selected: false

    interactive: true
    lime: selected
    padding: 10
    implicitHeight: 56
    Accessible.name: title + (subtitle.length > 0 ? ", " + subtitle : "") + (selected ? ", selected" : "")

    Row {
        id: row
        width: parent.width
        height: parent.height
        spacing: 10

        FlagTile {
            anchors.verticalCenter: parent.verticalCenter
            size: 36
            picture: root.picture
            flagText: root.flagText
            active: root.selected
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 36 - (chip.visible ? chip.width + row.spacing : 0) - row.spacing
            StyledText {
                width: parent.width
                textStyle: AppTheme.styles.titleSmall
                text: root.title
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            StyledText {
                width: parent.width
                visible: root.subtitle.length > 0
                textStyle: AppTheme.styles.labelSmall
                color: AppTheme.colors.textMuted
                text: root.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
        BrandChip {
            id: chip
            anchors.verticalCenter: parent.verticalCenter
            visible: root.selected
            label: "Selected"
            tone: "accent"
            Accessible.ignored: true
        }
    }
}
