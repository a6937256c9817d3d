import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// Download and upload rates of the tunnel beside the processor load.
StatRow {
    id: root
    required property homeState homeState
    readonly property CpuReadout cpu: AppState.createCpuReadout(root)

    // Nobody reads the load while the window is hidden or minimised.
    Binding {
        target: root.cpu
        property: "sampling"
        value: Motion.windowShown
    }

    StatTile {
        objectName: "downloadRate"
        label: "Download"
        icon: "arrow_downward"
        value: ConnectionFigures.downloadText(root.homeState)
    }
    StatTile {
        objectName: "uploadRate"
        label: "Upload"
        icon: "arrow_upward"
        value: ConnectionFigures.uploadText(root.homeState)
    }
    StatTile {
        objectName: "cpuUsage"
        label: root.cpu.label
        icon: "memory"
        value: root.cpu.value
    }
}
