import QtQuick
import Tessaro.Theme

// A round icon-only button. `label` is what a screen reader announces ("Show password"),
// since nothing visible names the action.
BrandButton {
    id: root
    property string iconName
    property real iconSize: 22
    property color color: AppTheme.colors.textPrimary

    padding: 0
    implicitWidth: 40
    implicitHeight: 40
    opacity: enabled ? 1 : 0.55

    background: Rectangle {
        radius: width / 2
        color: root.pressed ? AppTheme.withOpacity(AppTheme.colors.accent, 0.1)
             : root.hovered ? AppTheme.withOpacity(AppTheme.colors.textPrimary, 0.06) : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.colors.accentText
    }
    contentItem: Item {
        MaterialIcon {
            anchors.centerIn: parent
            name: root.iconName
            size: root.iconSize
            color: root.color
        }
    }
}
