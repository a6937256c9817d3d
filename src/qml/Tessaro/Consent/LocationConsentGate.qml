import QtQuick
import Tessaro.App

// Asks for the one-time consent when a location tap needs it, then connects to the location
// that was tapped. `connected` follows a connection the agreement let through.
Item {
    id: root
    property var pendingServer: null
    signal connected()

    Connections {
        target: AppState.locationConnect
        enabled: root.visible
        function onConsentNeeded(server) {
            root.pendingServer = server
            sheet.open()
        }
    }

    VpnDisclosureSheet {
        id: sheet
        objectName: "locationDisclosureSheet"
        onAgreed: {
            const server = root.pendingServer
            root.pendingServer = null
            if (server && AppState.locationConnect.connectTo(server))
                root.connected()
        }
        onDeclined: root.pendingServer = null
    }
}
