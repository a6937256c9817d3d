import QtQuick
import Tessaro.Controls
import Tessaro.App
import Tessaro.Consent

// The full list of locations with their load, reached only by its address. A tap
// reconnects to the location and closes the screen at once.
Item {
    id: root
    objectName: "serversPage"
    property string location
    readonly property serversState serversState: AppState.serversBloc.state
    readonly property real pullToRefresh: 64

    Component.onCompleted: {
        if (!serversState.hasVpnServers || AppState.servers.count === 0)
            AppState.serversBloc.getVpnServers()
    }

    PageBackdrop {
        anchors.fill: parent
    }
    SecondaryAppBar {
        id: bar
        title: "Locations"
        onBack: Router.pop()
    }
    WideConstrainedBody {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right

        ServerLoadingWidget {
            x: 16
            y: 8
            width: parent.width - 32
            visible: root.serversState.status === Status.Loading
        }
        ListView {
            id: list
            objectName: "serverList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: root.serversState.status === Status.Success && AppState.servers.count > 0
            clip: true
            spacing: 10
            topMargin: 8
            bottomMargin: 16
            cacheBuffer: 100000
            // Always draggable, so a pull refreshes even a short list.
            boundsBehavior: Flickable.DragOverBounds
            model: AppState.servers
            onDragEnded: if (contentY < -topMargin - root.pullToRefresh) AppState.serversBloc.getVpnServers()
            delegate: Item {
                id: row
                required property int index
                required property vpnServer server
                required property string name
                required property string countryName
                required property string location
                required property string flag
                required property string flagAsset
                required property int loadPercent
                required property string loadTone
                required property bool selected

                width: ListView.view.width
                height: item.implicitHeight

                ServerItemView {
                    id: item
                    objectName: "serverItem"
                    anchors.fill: parent
                    picture: row.flagAsset
                    flagText: row.flag
                    title: row.name.length > 0 ? row.name : row.countryName
                    subtitle: row.location
                    loadPercent: row.loadPercent
                    loadTone: row.loadTone
                    selected: row.selected
                    onTapped: {
                        if (AppState.consentGate.connectToLocation(row.server))
                            Router.pop()
                    }
                    onActiveFocusChanged: if (activeFocus) row.ListView.view.positionViewAtIndex(row.index, ListView.Contain)
                }
            }
        }
        EmptyWidget {
            visible: root.serversState.status === Status.Success && AppState.servers.count === 0
            title: "No locations yet"
            message: "The panel has not published any servers for this build."
            icon: "signal_wifi_off"
        }
        ApiErrorWidget {
            visible: root.serversState.status !== Status.Loading && root.serversState.status !== Status.Success
            message: root.serversState.message.length > 0 ? root.serversState.message : "Something went wrong"
            onRetry: AppState.serversBloc.getVpnServers()
        }
    }
    LocationConsentGate {
        anchors.fill: parent
        onConnected: Router.pop()
    }
}
