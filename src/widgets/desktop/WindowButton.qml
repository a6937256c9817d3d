import QtQuick
import QtQuick.Templates as T
import Tessaro

// A title-bar button: an icon only, announced by its label ("Minimize").
T.AbstractButton {
    id: root
    property string iconName
    property string label

    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    implicitWidth: 46
    implicitHeight: 38

    Accessible.role: Accessible.Button
    Accessible.name: label

    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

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
