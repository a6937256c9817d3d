import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The radial gauge of the speed of the running phase. The needle eases toward each new
// figure while motion is allowed; the figure below it is the measured one, even past the
// end of the axis.
Item {
    id: root
    property speedTestState speedState

    readonly property bool uploading: speedState.downloadStatus === Status.Success
    readonly property real rate: speedState.speedRate

    implicitWidth: 300
    implicitHeight: 280
    Accessible.role: Accessible.Indicator
    Accessible.name: (uploading ? "Upload" : "Download") + " speed: "
                     + (speedState.hasSpeed ? rate.toFixed(2) + " mbps" : "no result")

    SpeedGaugePainter {
        id: gauge
        objectName: "speedGauge"
        anchors.fill: parent
        value: root.rate
        // Eases toward each figure only while motion is allowed (window shown, no reduced
        // motion); otherwise the needle jumps and nothing ticks.
        animated: Motion.active
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        // The annotation sits at 0.65 of the gauge's radius below its centre.
        y: root.height / 2 + 0.65 * 0.95 * Math.min(root.width, root.height) / 2 - chip.height / 2
        spacing: 4
        BrandChip {
            id: chip
            objectName: "phaseChip"
            anchors.horizontalCenter: parent.horizontalCenter
            tone: "accent"
            label: root.uploading ? "Upload" : "Download"
            icon: root.uploading ? "arrow_upward" : "arrow_downward"
        }
        StyledText {
            objectName: "meterRate"
            anchors.horizontalCenter: parent.horizontalCenter
            textStyle: AppTheme.styles.monoDisplay.withSize(AppTheme.styles.headlineSmall.size)
            text: root.rate.toFixed(2)
        }
        StyledText {
            objectName: "meterUnit"
            anchors.horizontalCenter: parent.horizontalCenter
            textStyle: AppTheme.styles.labelSmall
            color: AppTheme.colors.textMuted
            text: root.speedState.hasSpeed ? "mbps" : "—"
        }
    }
}
