pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// A titled list of what account deletion removes or keeps, in the danger or neutral tone.
GlassCard {
    id: root
    property string title
    property bool danger: false
    property var items: []
    readonly property color tone: danger ? AppTheme.colors.danger : AppTheme.colors.accentText

    width: parent ? parent.width : implicitWidth
    height: list.implicitHeight + 2 * padding

    Column {
        id: list
        width: parent.width
        spacing: 8
        StyledText {
            textStyle: AppTheme.styles.eyebrow
            color: root.tone
            text: root.title.toUpperCase()
            Accessible.name: root.title
        }
        Repeater {
            model: root.items
            delegate: Row {
                id: line
                required property string modelData
                spacing: 10
                Rectangle {
                    width: 5
                    height: 5
                    radius: 2.5
                    color: root.tone
                    anchors.verticalCenter: parent.verticalCenter
                }
                StyledText {
                    width: list.width - 15
                    textStyle: AppTheme.styles.bodySmall
                    wrapMode: Text.WordWrap
                    text: line.modelData
                }
            }
        }
    }
}
