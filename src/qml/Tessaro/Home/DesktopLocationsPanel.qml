import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The right-hand column of the home screen: a search field over the locations, the
// three least loaded on top. A tap on a location selects it and reconnects to it.
Rectangle {
    id: root
    objectName: "locationsPanel"
    readonly property serversState serversState: AppState.serversBloc.state
    readonly property LocationListModel locations: AppState.createLocationList(root)

    implicitWidth: 300
    width: 300
    color: AppTheme.colors.surface

    Rectangle {
        width: 1
        height: parent.height
        color: AppTheme.colors.border
    }

    BrandTextField {
        id: search
        objectName: "locationSearch"
        x: 16
        y: 16
        width: parent.width - 32
        label: "Search locations"
        leadingIcon: "search"
        onTextChanged: root.locations.query = text
    }

    Item {
        id: body
        anchors.top: search.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.leftMargin: 1
        anchors.right: parent.right

        BrandSpinner {
            anchors.centerIn: parent
            visible: root.serversState.status === Status.Loading
            size: 32
            width: 32
            height: 32
        }
        StyledText {
            objectName: "noLocations"
            anchors.centerIn: parent
            visible: root.serversState.status === Status.Success && root.locations.nothingFound
            textStyle: AppTheme.styles.bodyMedium
            color: AppTheme.colors.textMuted
            text: "No locations found"
        }
        ListView {
            id: list
            objectName: "locationList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: root.serversState.status === Status.Success && !root.locations.nothingFound
            clip: true
            spacing: 8
            bottomMargin: 16
            // Every row exists, so Tab walks the whole list.
            cacheBuffer: 100000
            boundsBehavior: Flickable.StopAtBounds
            model: root.locations
            delegate: Item {
                id: row
                required property int index
                required property int kind
                required property string title
                required property string subtitle
                required property vpnServer server
                required property string flag
                required property string flagAsset
                required property bool selected

                width: ListView.view.width
                height: kind === LocationListModel.Tile ? 56 : kind === LocationListModel.Gap ? 2 : 22

                LocationSectionHeader {
                    anchors.bottom: parent.bottom
                    visible: row.kind === LocationListModel.Header
                    title: row.title
                }
                LocationTile {
                    objectName: "locationTile"
                    anchors.fill: parent
                    visible: row.kind === LocationListModel.Tile
                    interactive: visible
                    picture: row.flagAsset
                    flagText: row.flag
                    title: row.title
                    subtitle: row.subtitle
                    selected: row.selected
                    onTapped: AppState.consentGate.connectToLocation(row.server)
                    onActiveFocusChanged: if (activeFocus) row.ListView.view.positionViewAtIndex(row.index, ListView.Contain)
                }
            }
        }
        ApiErrorWidget {
            visible: root.serversState.status !== Status.Loading && root.serversState.status !== Status.Success
            message: root.serversState.message.length > 0 ? root.serversState.message : "Something went wrong"
            onRetry: AppState.serversBloc.getVpnServers()
        }
    }
}
