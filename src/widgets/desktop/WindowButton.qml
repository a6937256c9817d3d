import QtQuick
import Tessaro

Rectangle {
    id: root
    property string icon
    property string label
    signal tapped()
    readonly property bool hovered: mouse.containsMouse

    width: 46
    height: 38
    color: hovered ? AppTheme.withOpacity(AppTheme.colors.textPrimary, 0.08) : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.tapped()

    MaterialIcon {
        anchors.centerIn: parent
        name: root.icon
        size: 17
        color: root.hovered ? AppTheme.colors.textPrimary : AppTheme.colors.textSecondary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
