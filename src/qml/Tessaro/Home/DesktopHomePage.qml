import QtQuick
import Tessaro.Theme
import Tessaro.App
import Tessaro.Consent

// The home screen: the connection panel beside the locations panel, started by its holder
// each time it is built.
Rectangle {
    id: root
    objectName: "homePage"
    property string location: "/home"

    readonly property HomeScreen screen: AppState.createHomeScreen(root)

    color: AppTheme.colors.background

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
