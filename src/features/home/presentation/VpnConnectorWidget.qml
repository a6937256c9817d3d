import QtQuick
import Tessaro

// The connect control: the orbit button driven by the connection's stage, with the
// consent sheet it asks for before the first connection.
Item {
    id: root
    property real size: 320
    readonly property ConnectControl control: AppState.createConnectControl(root)

    implicitWidth: size
    implicitHeight: size

    OrbitConnectButton {
        id: button
        objectName: "connectButton"
        anchors.fill: parent
        size: root.size
        connected: root.control.connected
        busy: root.control.busy
        tapEnabled: !root.control.busy
        onTapped: root.control.tap()
    }
    VpnDisclosureSheet {
        id: sheet
        onAgreed: root.control.consentAgreed()
        onDeclined: root.control.consentDeclined()
        onClosed: button.forceActiveFocus()
    }
    Connections {
        target: root.control
        function onConsentNeeded() { sheet.open() }
    }
}
