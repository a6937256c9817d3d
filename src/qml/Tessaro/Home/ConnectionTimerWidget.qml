import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The running time of the connection above a chip naming its stage.
Column {
    id: root
    required property homeState homeState
    spacing: 10

    StyledText {
        objectName: "connectionTimer"
        anchors.horizontalCenter: parent.horizontalCenter
        textStyle: AppTheme.styles.monoDisplay
        text: ConnectionFigures.timerText(root.homeState)
    }
    BrandChip {
        objectName: "connectionStage"
        anchors.horizontalCenter: parent.horizontalCenter
        dot: true
        label: ConnectionFigures.stageText(root.homeState)
        tone: ConnectionFigures.stageTone(root.homeState)
        Accessible.role: Accessible.StaticText
        Accessible.name: label
    }
}
