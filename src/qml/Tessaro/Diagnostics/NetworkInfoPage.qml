import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// What the internet sees of the connection. Every visit looks it up again; pulling the
// content down (or F5) refreshes. The error view shows only while nothing is known: a
// failed refresh keeps the last values on screen.
Item {
    id: root
    objectName: "networkInfoPage"
    property string location
    readonly property NetworkInfoBloc bloc: AppState.networkInfoBloc
    readonly property networkInfoState infoState: bloc.state
    readonly property int status: infoState.status
    readonly property networkInfo info: infoState.networkInfoEntity
    readonly property bool loading: infoState.status === Status.Loading
    readonly property bool showError: !loading && !infoState.hasNetworkInfo
    readonly property real pullThreshold: 64

    function shown(text) {
        return text === "" ? "N/A" : text
    }

    PageBackdrop {}

    PrimaryAppBar {
        id: appBar
        anchors.left: parent.left
        anchors.right: parent.right
        color: "transparent"
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        onActivated: root.bloc.getNetworkInfo()
    }

    Flickable {
        id: flick
        objectName: "networkInfoScroll"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Always scrollable, so that the content can be pulled down to refresh.
        contentHeight: Math.max(height + 1, root.showError ? errorBox.height : body.height)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        Accessible.role: Accessible.Pane
        Accessible.name: "Network information"

        onDragEnded: if (contentY < -root.pullThreshold) root.bloc.getNetworkInfo()

        Item {
            id: errorBox
            objectName: "networkInfoError"
            visible: root.showError
            width: flick.width
            height: root.height * 0.7
            ApiErrorWidget {
                message: root.infoState.message !== "" ? root.infoState.message : "Something went wrong"
                onRetry: root.bloc.getNetworkInfo()
            }
        }

        WideConstrainedBody {
            id: body
            visible: !root.showError
            width: flick.width
            height: column.implicitHeight + 32

            Column {
                id: column
                width: parent.width
                spacing: 16

                Eyebrow { text: "Your connection" }
                Headline {
                    width: parent.width
                    headline: "What the internet sees"
                    highlight: "sees"
                }
                Column {
                    width: parent.width
                    spacing: 10
                    NetworkInfoCard {
                        objectName: "ipCard"
                        width: parent.width
                        icon: "language"
                        title: "IP Address"
                        value: root.shown(root.info.query)
                        monospaced: true
                        skeleton: root.loading
                    }
                    NetworkInfoCard {
                        objectName: "ispCard"
                        width: parent.width
                        icon: "business"
                        title: "Internet Provider"
                        value: root.shown(root.info.isp)
                        skeleton: root.loading
                    }
                    NetworkInfoCard {
                        objectName: "locationCard"
                        width: parent.width
                        icon: "public"
                        title: "Location"
                        value: root.shown(root.info.city) + ", " + root.shown(root.info.regionName) + ", "
                               + root.shown(root.info.country)
                        skeleton: root.loading
                    }
                    NetworkInfoCard {
                        objectName: "postalCard"
                        width: parent.width
                        icon: "pin_drop"
                        title: "Postal Code"
                        value: root.shown(root.info.zip)
                        monospaced: true
                        skeleton: root.loading
                    }
                    NetworkInfoCard {
                        objectName: "timezoneCard"
                        width: parent.width
                        icon: "schedule"
                        title: "Timezone"
                        value: root.shown(root.info.timezone)
                        skeleton: root.loading
                    }
                }
            }
        }
    }

    // The pull-to-refresh mark: follows the pull, in the accent colour.
    Rectangle {
        objectName: "pullIndicator"
        visible: flick.contentY < 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: appBar.height + Math.min(-flick.contentY, root.pullThreshold) - height - 4
        width: 32
        height: 32
        radius: 16
        color: AppTheme.colors.surfaceRaised
        border.width: 1
        border.color: AppTheme.colors.border
        MaterialIcon {
            anchors.centerIn: parent
            name: "refresh"
            size: 18
            color: AppTheme.colors.accent
            rotation: Math.min(-flick.contentY / root.pullThreshold, 1) * 270
        }
    }

    Component.onCompleted: bloc.getNetworkInfo()
}
