import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Controls
import Tessaro.App

// Shown while the service is under maintenance or asks for a newer version; the guard
// puts it up and takes it down with the configuration.
FocusScope {
    id: page
    property string location
    readonly property BlockedGate gate: AppState.createBlockedGate(page, location)
    // Keyboard users start in the screen's first field or button.
    StackView.onActivated: forceActiveFocus()

    DesktopConstrainedBody {
        anchors.fill: parent
        maxWidth: 420

        CenteredScrollColumn {
            anchors.fill: parent

            IconBadge {
                size: 72
                icon: page.gate.update ? "system_update" : "build"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Headline {
                width: parent.width
                headline: page.gate.update ? "Update required" : "Under maintenance"
                highlight: page.gate.update ? "required" : "maintenance"
                horizontalAlignment: Text.AlignHCenter
            }
            Standfirst {
                objectName: "gateMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.gate.message
            }
            Item { width: 1; height: 8 }
            PillButton {
                objectName: "updateButton"
                visible: page.gate.canUpdate
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Update now"
                size: PillSize.Lg
                focus: visible
                onClicked: page.gate.openStore()
            }
            PillButton {
                objectName: "retryButton"
                visible: !page.gate.update
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Retry"
                variant: PillVariant.Secondary
                size: PillSize.Lg
                badge: "refresh"
                loading: page.gate.retrying
                focus: visible
                onClicked: page.gate.retry()
            }
        }
    }
}
