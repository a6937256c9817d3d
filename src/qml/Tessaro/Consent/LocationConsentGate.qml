import QtQuick
import Tessaro.App

// The consent sheet of location taps, shown when the consent gate holds a tap for it.
// `connected` follows a connection the agreement let through.
Item {
    id: root
    signal connected()

    Connections {
        target: AppState.consentGate
        enabled: root.visible
        function onSheetNeeded(origin) {
            if (origin === ConsentGate.LocationTap)
                sheet.open()
        }
        function onConnectedAfterAgreement(origin) {
            if (origin === ConsentGate.LocationTap)
                root.connected()
        }
    }

    VpnDisclosureSheet {
        id: sheet
        objectName: "locationDisclosureSheet"
        onAgreed: AppState.consentGate.agree()
        onDeclined: AppState.consentGate.decline()
    }
}
