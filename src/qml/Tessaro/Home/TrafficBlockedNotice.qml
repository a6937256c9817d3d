import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// Shown while the tunnel is down and traffic outside it is still blocked: what that means,
// and the two ways out.
Column {
    id: root
    required property ConnectControl control
    spacing: 6

    StyledText {
        objectName: "blockedNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        textStyle: AppTheme.styles.bodyMedium
        color: AppTheme.colors.danger
        text: "Traffic is blocked until the VPN reconnects"
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        TextButton {
            objectName: "reconnectButton"
            label: "Reconnect"
            onClicked: root.control.tap()
        }
        TextButton {
            objectName: "turnOffBlockingButton"
            label: "Turn off blocking"
            color: AppTheme.colors.danger
            onClicked: root.control.turnOffBlocking()
        }
    }
}
