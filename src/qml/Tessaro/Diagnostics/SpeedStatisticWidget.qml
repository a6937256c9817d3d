import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// One measured figure: icon and label, then the value with its unit on a shared baseline.
// As a skeleton it keeps its layout and shows placeholders where the texts are; they
// breathe only while `pulse` (a run under way), so a page at rest draws nothing.
GlassTile {
    id: root
    property string icon
    property string label
    property string value
    property string unit
    property bool skeleton: false
    property bool pulse: true

    padding: 0
    implicitHeight: column.implicitHeight + 28
    Accessible.name: label + ": " + (skeleton ? "loading" : value + " " + unit)

    Column {
        id: column
        x: 16
        y: 14
        width: root.width - 32
        spacing: 8
        Row {
            spacing: 8
            width: parent.width
            MaterialIcon {
                name: root.icon
                size: 14
                color: AppTheme.colors.accentText
                anchors.verticalCenter: parent.verticalCenter
            }
            StyledText {
                textStyle: AppTheme.styles.eyebrow
                text: root.label.toUpperCase()
                width: parent.width - 22
                elide: Text.ElideRight
                maximumLineCount: 1
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Item {
            width: parent.width
            height: valueText.implicitHeight
            Row {
                spacing: 6
                width: parent.width
                visible: !root.skeleton
                StyledText {
                    id: valueText
                    objectName: "statValue"
                    textStyle: AppTheme.styles.monoDisplay.withSize(AppTheme.styles.headlineSmall.size)
                    text: root.value
                    width: Math.min(implicitWidth, parent.width - unitText.implicitWidth - 6)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                StyledText {
                    id: unitText
                    objectName: "statUnit"
                    textStyle: AppTheme.styles.labelSmall
                    color: AppTheme.colors.textMuted
                    text: root.unit
                    anchors.baseline: valueText.baseline
                }
            }
            Skeleton {
                visible: root.skeleton
                pulse: root.pulse
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width * 0.6
                height: parent.height * 0.7
            }
        }
    }
}
