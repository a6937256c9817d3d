import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// One location of the servers screen: flag, title, subtitle, a load chip and a round
// selection marker. The whole card is one button.
GlassCard {
    id: root
    property string picture
    property string flagText
    property string title
    property string subtitle
    property int loadPercent
    property string loadTone: "accent"
    property bool selected: false

    interactive: true
    lime: selected
    padding: 14
    implicitHeight: 72
    Accessible.name: title + ", " + loadPercent + "% load" + (selected ? ", selected" : "")

    Row {
        id: row
        width: parent.width
        height: parent.height
        spacing: 14

        FlagTile {
            anchors.verticalCenter: parent.verticalCenter
            size: 44
            picture: root.picture
            flagText: root.flagText
            active: root.selected
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 44 - chip.width - 24 - 3 * row.spacing
            spacing: 2
            StyledText {
                width: parent.width
                textStyle: AppTheme.styles.titleMedium
                text: root.title
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            StyledText {
                width: parent.width
                textStyle: AppTheme.styles.bodySmall
                text: root.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
        BrandChip {
            id: chip
            objectName: "loadChip"
            anchors.verticalCenter: parent.verticalCenter
            label: root.loadPercent + "% load"
            tone: root.loadTone
            Accessible.ignored: true
        }
        Rectangle {
            objectName: "selectionMarker"
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            radius: 12
            color: root.selected ? AppTheme.colors.accent : "transparent"
            border.width: root.selected ? 1 : 1.5
            border.color: root.selected ? AppTheme.colors.accent : AppTheme.colors.borderStrong
            Behavior on color { ColorAnimation { duration: Motion.duration(200) } }
            Behavior on border.color { ColorAnimation { duration: Motion.duration(200) } }

            MaterialIcon {
                anchors.centerIn: parent
                name: "check"
                size: 16
                color: AppTheme.colors.onAccent
                opacity: root.selected ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.duration(200) } }
            }
        }
    }
}
