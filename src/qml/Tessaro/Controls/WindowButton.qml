import QtQuick
import Tessaro.Theme

// A title-bar button: an icon only, announced by its label ("Minimize").
BrandButton {
    id: root
    property string iconName

    padding: 0
    implicitWidth: 46
    implicitHeight: 38

    background: Rectangle {
        color: root.hovered ? AppTheme.withOpacity(AppTheme.colors.textPrimary, 0.08) : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.colors.accentText
    }
    contentItem: Item {
        MaterialIcon {
            anchors.centerIn: parent
            name: root.iconName
            size: 17
            color: root.hovered ? AppTheme.colors.textPrimary : AppTheme.colors.textSecondary
        }
    }
}
