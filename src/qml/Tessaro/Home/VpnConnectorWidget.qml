import QtQuick
import Tessaro.Controls
import Tessaro.App
import Tessaro.Consent

// The connect control: the orbit button driven by the connection's stage, with the
// consent sheet it asks for before the first connection and, while traffic is blocked, the
// notice that says so under it.
Item {
    id: root
    property real size: 320
    readonly property ConnectControl control: AppState.createConnectControl(root)

    implicitWidth: size
    implicitHeight: size + (notice.visible ? notice.height + 12 : 0)

    OrbitConnectButton {
        id: button
        objectName: "connectButton"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.size
        height: root.size
        size: root.size
        connected: root.control.connected
        busy: root.control.busy
        tapEnabled: !root.control.busy
        onTapped: root.control.tap()
    }
    TrafficBlockedNotice {
        id: notice
        anchors.top: button.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        control: root.control
        visible: root.control.blocked
    }
    VpnDisclosureSheet {
        id: sheet
        onAgreed: AppState.consentGate.agree()
        onDeclined: AppState.consentGate.decline()
        onClosed: button.forceActiveFocus()
    }
    Connections {
        target: AppState.consentGate
        function onSheetNeeded(origin) {
            if (origin === ConsentGate.ConnectButton)
                sheet.open()
        }
    }
}
