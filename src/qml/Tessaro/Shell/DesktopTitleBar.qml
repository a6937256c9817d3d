import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// 38 pixels: the wordmark, a drag area over the whole bar, and the Minimize button.
Rectangle {
    id: root
    height: 38
    color: AppTheme.colors.background

    MouseArea {
        // Behind the children: a press anywhere on the bar that no button takes moves the window.
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: Desktop.startDragging()
    }
    BrandWordmark {
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        logoSize: 18
        textSize: 12.5
        gap: 8
        roundLogo: false
    }
    WindowButton {
        objectName: "minimizeButton"
        anchors.right: parent.right
        anchors.top: parent.top
        iconName: "remove"
        label: "Minimize"
        onClicked: Desktop.minimize()
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppTheme.colors.border
    }
}
