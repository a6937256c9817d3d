import QtQuick
import Tessaro.Theme

// The frame around every screen: the window's own title bar above the screen.
Rectangle {
    id: root
    default property alias content: body.data

    color: AppTheme.colors.background

    DesktopTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }
    Item {
        id: body
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
    }
}
