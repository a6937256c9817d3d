import QtQuick
import Tessaro.Theme
import Tessaro.App
import Tessaro.Consent

// The home screen: the connection panel beside the locations panel. Each time it is built
// it loads the catalogue when no location is chosen yet and follows the tunnel again.
Rectangle {
    id: root
    objectName: "homePage"
    property string location: "/home"

    color: AppTheme.colors.background

    Component.onCompleted: {
        if (!AppState.serversBloc.state.hasSelectedServer)
            AppState.serversBloc.getVpnServers()
        AppState.homeBloc.startVpnTracking()
    }

    DesktopConnectionPanel {
        objectName: "connectionPanel"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: locationsPanel.left
    }
    DesktopLocationsPanel {
        id: locationsPanel
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
    LocationConsentGate {
        anchors.fill: parent
    }
}
