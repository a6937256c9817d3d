import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The location the next connection goes to, or "Fastest available" when the service picks.
GlassCard {
    id: root
    readonly property serversState serversState: AppState.serversBloc.state
    readonly property bool chosen: serversState.hasSelectedServer
    readonly property vpnServer server: serversState.selectedServer

    radius: 999
    padding: 8
    Accessible.name: nameText.text

    Row {
        spacing: 12
        FlagTile {
            size: 34
            picture: root.chosen ? root.server.flagAsset : "assets/flags/au.png"
            flagText: root.chosen ? root.server.flag : ""
        }
        StyledText {
            id: nameText
            objectName: "selectedLocationName"
            anchors.verticalCenter: parent.verticalCenter
            textStyle: AppTheme.styles.titleSmall
            text: root.chosen && root.server.name !== "" ? root.server.name : "Fastest available"
            rightPadding: 10
        }
    }
}
