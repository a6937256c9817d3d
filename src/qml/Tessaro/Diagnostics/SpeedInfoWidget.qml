import QtQuick
import Tessaro.Controls
import Tessaro.App

// The run's figures: download and upload, then ping and the line's quality.
Column {
    id: root
    property speedTestState speedState

    readonly property bool hasDownload: speedState.hasDownloadSpeed
    readonly property string qualityUnit: hasDownload ? "mbps" : ""

    spacing: 10

    StatRow {
        width: parent.width
        SpeedStatisticWidget {
            objectName: "downloadTile"
            icon: "arrow_downward"
            label: "Download"
            value: root.speedState.downloadRate.toFixed(2)
            unit: root.hasDownload ? "mbps" : "N/A"
            skeleton: root.speedState.status === Status.Loading
            pulse: root.speedState.testing
        }
        SpeedStatisticWidget {
            objectName: "uploadTile"
            icon: "arrow_upward"
            label: "Upload"
            value: root.speedState.uploadRate.toFixed(2)
            unit: root.speedState.hasUploadSpeed ? "mbps" : "N/A"
            skeleton: root.speedState.status === Status.Loading
            pulse: root.speedState.testing
        }
    }
    StatRow {
        width: parent.width
        SpeedStatisticWidget {
            objectName: "pingTile"
            icon: "timer"
            label: "Ping"
            value: String(root.speedState.ping)
            unit: "ms"
            skeleton: root.speedState.downloadStatus !== Status.Success || root.speedState.uploadStatus !== Status.Success
            pulse: root.speedState.testing
        }
        SpeedStatisticWidget {
            objectName: "qualityTile"
            icon: "network_check"
            label: "Quality"
            value: Helpers.calculateNetworkScorePercentage(root.qualityUnit, root.speedState.downloadRate,
                                                           root.speedState.uploadRate)
            unit: Helpers.getNetworkQuality(root.qualityUnit, root.speedState.downloadRate, root.speedState.uploadRate)
            skeleton: root.speedState.downloadStatus !== Status.Success || root.speedState.uploadStatus !== Status.Success
            pulse: root.speedState.testing
        }
    }
}
