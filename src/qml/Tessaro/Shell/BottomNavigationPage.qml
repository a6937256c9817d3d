import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// The shell of the three main screens: the side navigation and the routed screen. Home
// fills the area; the others are held to 520 pixels. Opaque, so that nothing of the page it
// replaced shows through its screens' translucent backdrops.
Rectangle {
    id: root
    color: AppTheme.colors.background
    property string location: "/home"
    property Component screen: null

    DesktopSideNav {
        id: nav
        objectName: "sideNav"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        location: root.location
    }
    Item {
        id: area
        anchors.left: nav.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true

        Loader {
            anchors.fill: parent
            active: root.location === "/home"
            sourceComponent: active ? root.screen : null
            onLoaded: if (item.hasOwnProperty("location")) item.location = Qt.binding(() => root.location)
        }
        DesktopConstrainedBody {
            anchors.fill: parent
            visible: root.location !== "/home"
            maxWidth: 520
            Loader {
                anchors.fill: parent
                active: root.location !== "/home"
                sourceComponent: active ? root.screen : null
                onLoaded: if (item.hasOwnProperty("location")) item.location = Qt.binding(() => root.location)
            }
        }
    }
}
