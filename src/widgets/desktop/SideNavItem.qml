import QtQuick
import Tessaro

// One entry of the side navigation; a new icon turns in, one full revolution, as it fades in.
Item {
    id: root
    property string icon
    property string label
    property bool selected: false
    signal tapped()
    readonly property bool hovered: mouse.containsMouse

    readonly property color contentColor: selected ? AppTheme.colors.accentText
                                         : hovered ? AppTheme.colors.textPrimary : AppTheme.colors.textSecondary
    width: 76
    height: box.height + 8
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.tapped()

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: 58
        height: column.implicitHeight + 16
        radius: 14
        color: root.selected ? AppTheme.colors.accentSoft
             : root.hovered ? AppTheme.withOpacity(AppTheme.colors.textPrimary, 0.05) : "transparent"
        border.width: 1
        border.color: root.selected ? AppTheme.withOpacity(AppTheme.colors.accent, 0.3) : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.duration(180); easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: Motion.duration(180); easing.type: Easing.OutCubic } }

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 3
            Item {
                width: 22
                height: 22
                anchors.horizontalCenter: parent.horizontalCenter
                MaterialIcon {
                    id: glyph
                    anchors.centerIn: parent
                    name: root.icon
                    size: 22
                    color: root.contentColor
                }
            }
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                textStyle: AppTheme.styles.labelSmall.withSize(10 * ScreenUtil.textScale).withWeight(root.selected ? 700 : 500)
                color: root.contentColor
                text: root.label
            }
        }
    }
    // The icon change: the new icon turns in over 200 ms as it fades in.
    onIconChanged: if (Motion.active) turn.restart()
    SequentialAnimation {
        id: turn
        ParallelAnimation {
            NumberAnimation { target: glyph; property: "rotation"; from: -360; to: 0; duration: 200 }
            NumberAnimation { target: glyph; property: "opacity"; from: 0; to: 1; duration: 200 }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
