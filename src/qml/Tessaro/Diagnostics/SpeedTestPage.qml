import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The speed test: every visit starts a run (or joins the one under way), and the button
// starts another once a run is over.
Item {
    id: root
    objectName: "speedTestPage"
    property string location
    readonly property SpeedTestBloc bloc: AppState.speedTestBloc
    readonly property speedTestState speedState: bloc.state
    readonly property int status: speedState.status

    PageBackdrop {}

    PrimaryAppBar {
        id: appBar
        anchors.left: parent.left
        anchors.right: parent.right
        color: "transparent"
    }

    Flickable {
        id: flick
        objectName: "speedTestScroll"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: body.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        WideConstrainedBody {
            id: body
            width: flick.width
            height: column.implicitHeight + 32

            Column {
                id: column
                width: parent.width
                spacing: 16

                Eyebrow { text: "Speed test" }
                Headline {
                    width: parent.width
                    headline: "How fast is your line?"
                    highlight: "fast"
                }
                SpeedInfoWidget {
                    width: parent.width
                    speedState: root.speedState
                }
                SpeedMeterWidget {
                    objectName: "speedMeter"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 300
                    height: 280
                    speedState: root.speedState
                }
                PillButton {
                    id: action
                    objectName: "speedTestButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 220
                    variant: PillVariant.Primary
                    size: PillSize.Md
                    ring: false
                    badgeLeading: false
                    readonly property bool testing: root.speedState.testing
                    label: testing ? "Testing…" : root.speedState.status === Status.Initial ? "Start" : "Recheck"
                    badge: testing ? busyBadge : root.speedState.status === Status.Initial ? "play_arrow" : "refresh"
                    enabled: !testing
                    onClicked: root.bloc.startSpeedTest()
                }
            }
        }
    }

    Component {
        id: busyBadge
        BrandSpinner { size: 16; color: AppTheme.colors.accent }
    }

    Component.onCompleted: bloc.startSpeedTest()
}
