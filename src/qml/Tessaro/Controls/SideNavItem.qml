import QtQuick
import Tessaro.Theme

// One entry of the side navigation; a new icon turns in, one full revolution, as it fades in.
BrandButton {
    id: root
    property string iconName
    property bool selected: false

    readonly property color contentColor: selected ? AppTheme.colors.accentText
                                         : hovered ? AppTheme.colors.textPrimary : AppTheme.colors.textSecondary
    checked: selected
    padding: 0
    topInset: 4
    bottomInset: 4
    leftInset: 9
    rightInset: 9
    implicitWidth: 76
    implicitHeight: implicitContentHeight + 16 + 8

    Accessible.checkable: true
    Accessible.checked: selected

    // The parts are declared as children and handed to the template by id, so that their
    // ids stay outside the template's deferred properties.
    background: box
    contentItem: contentBox

    Rectangle {
        id: box
        radius: 14
        color: root.selected ? AppTheme.colors.accentSoft
             : root.hovered ? AppTheme.withOpacity(AppTheme.colors.textPrimary, 0.05) : "transparent"
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? AppTheme.colors.accentText
                    : root.selected ? AppTheme.withOpacity(AppTheme.colors.accent, 0.3) : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.duration(180); easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: Motion.duration(180); easing.type: Easing.OutCubic } }
    }

    Item {
        id: contentBox
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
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
                    name: root.iconName
                    size: 22
                    color: root.contentColor
                }
            }
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                textStyle: AppTheme.styles.labelSmall.withSize(10 * ScreenUtil.textScale).withWeight(root.selected ? 700 : 500)
                color: root.contentColor
                text: root.label
                Accessible.ignored: true
            }
        }
    }

    // The icon change: the new icon turns in over 200 ms as it fades in.
    onIconNameChanged: if (Motion.active) turn.restart()
    ParallelAnimation {
        id: turn
        NumberAnimation { target: glyph; property: "rotation"; from: -360; to: 0; duration: 200 }
        NumberAnimation { target: glyph; property: "opacity"; from: 0; to: 1; duration: 200 }
    }
}
