import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The connection side of the home screen: timer, connect control and chosen location in
// the middle (shrunk together when the height is short, never grown), the public address
// and the live figures along the bottom, over the backdrop with the globe.
Item {
    id: root
    // The readouts follow the connection only while someone can see them: the status ticks
    // every second, and a hidden window has no use for new texts. Shown again, they catch up
    // at once. Hidden, the value does not read the state at all, so a tick evaluates nothing.
    property homeState homeState: AppState.homeBloc.state
    Binding on homeState {
        when: Motion.windowShown
        value: Motion.windowShown ? AppState.homeBloc.state : root.homeState
        restoreMode: Binding.RestoreNone
    }

    DesktopPanelBackground {
        showGlobe: true
    }

    Item {
        id: upper
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: lower.top
        anchors.bottomMargin: 12

        Column {
            id: centre
            objectName: "connectionColumn"
            anchors.centerIn: parent
            spacing: 20
            scale: Math.min(1, upper.height / Math.max(1, implicitHeight), upper.width / Math.max(1, implicitWidth))

            ConnectionTimerWidget {
                homeState: root.homeState
                anchors.horizontalCenter: parent.horizontalCenter
            }
            VpnConnectorWidget {
                objectName: "connector"
                size: 320
                anchors.horizontalCenter: parent.horizontalCenter
            }
            SelectedLocationPill {
                objectName: "selectedLocation"
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }
    }

    Column {
        id: lower
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 20
        spacing: 12

        PublicIpWidget {
            objectName: "publicIp"
            width: parent.width
        }
        ConnectionInfoWidget {
            homeState: root.homeState
            objectName: "connectionFigures"
            width: parent.width
        }
    }
}
