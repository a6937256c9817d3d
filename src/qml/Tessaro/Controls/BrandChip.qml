import QtQuick
import Tessaro.Theme

// A status chip; the tone picks its colours (accent, solid, warn, danger, neutral).
Rectangle {
    id: root
    property string label
    property string tone: "accent"
    property string icon
    property bool dot: false

    readonly property var look: {
        const c = AppTheme.colors
        switch (tone) {
        case "solid": return { background: c.accent, content: c.onAccent, border: "transparent" }
        case "warn": return { background: c.warningSoft, content: c.warning, border: "transparent" }
        case "danger": return { background: c.dangerSoft, content: c.danger, border: "transparent" }
        case "neutral": return { background: "transparent", content: c.textSecondary, border: c.border }
        default: return { background: c.accentSoft, content: c.accentText, border: "transparent" }
        }
    }

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: look.background
    border.width: tone === "neutral" ? 1 : 0
    border.color: look.border

    Row {
        id: row
        anchors.centerIn: parent
        Rectangle {
            visible: root.dot
            width: 6
            height: 6
            radius: 3
            color: root.look.content
            anchors.verticalCenter: parent.verticalCenter
        }
        Item { visible: root.dot; width: 6; height: 1 }
        MaterialIcon {
            visible: root.icon !== ""
            name: root.icon
            size: 12
            color: root.look.content
            anchors.verticalCenter: parent.verticalCenter
        }
        Item { visible: root.icon !== ""; width: 5; height: 1 }
        StyledText {
            textStyle: AppTheme.styles.eyebrow.withLetterSpacing(0.1 * AppTheme.styles.eyebrow.size)
            color: root.look.content
            text: root.label.toUpperCase()
            elide: Text.ElideRight
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
