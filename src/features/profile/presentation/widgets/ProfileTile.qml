import QtQuick
import Tessaro

// One row of the profile: a round icon, the title over its subtitle and, with `chevron`,
// a pointer to the screen it opens. Without `actionable` it is shown but does nothing.
GlassCard {
    id: root
    property string icon
    property string title
    property string subtitle
    property bool danger: false
    property bool chevron: true
    property bool actionable: true

    width: parent ? parent.width : implicitWidth
    height: 72
    interactive: true
    enabled: actionable
    opacity: actionable ? 1 : 0.55
    padding: 16
    Accessible.name: title
    Accessible.description: subtitle

    Rectangle {
        id: badge
        width: 38
        height: 38
        radius: 19
        anchors.verticalCenter: parent.verticalCenter
        color: root.danger ? AppTheme.colors.dangerSoft : AppTheme.colors.accentSoft
        MaterialIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 20
            color: root.danger ? AppTheme.colors.danger : AppTheme.colors.accentText
        }
    }
    Column {
        anchors.left: badge.right
        anchors.leftMargin: 14
        anchors.right: arrow.visible ? arrow.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        StyledText {
            width: parent.width
            textStyle: AppTheme.styles.titleSmall
            color: root.danger ? AppTheme.colors.danger : AppTheme.colors.textPrimary
            text: root.title
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        StyledText {
            width: parent.width
            textStyle: AppTheme.styles.bodySmall
            text: root.subtitle
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
    MaterialIcon {
        id: arrow
        visible: root.chevron
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        size: 22
        color: AppTheme.colors.textMuted
    }
}
