import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// One row of the profile: a round icon, the title over its subtitle and, with `chevron`,
// a pointer to the screen it opens. Without `actionable` it is shown but does nothing.
// With `switchable` the row holds an on/off switch showing `checked` instead; flipping it
// emits switched() and the switch shows `checked` again once the owner has answered.
GlassCard {
    id: root
    property string icon
    property string title
    property string subtitle
    property bool danger: false
    property bool chevron: !switchable
    property bool actionable: true
    property bool switchable: false
    property bool checked: false
    signal switched(bool on)

    width: parent ? parent.width : implicitWidth
    // A subtitle too long for one line takes a second rather than losing its end, and the
    // row grows by that line.
    height: 72 + subtitleLabel.implicitHeight - subtitleLabel.implicitHeight / Math.max(1, subtitleLabel.lineCount)
    interactive: !switchable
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
        anchors.right: arrow.visible ? arrow.left : toggle.visible ? toggle.left : parent.right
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
            id: subtitleLabel
            width: parent.width
            textStyle: AppTheme.styles.bodySmall
            text: root.subtitle
            wrapMode: Text.WordWrap
            maximumLineCount: 2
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
    ToggleSwitch {
        id: toggle
        objectName: root.objectName + "Switch"
        visible: root.switchable
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        label: root.title
        checked: root.checked
        onToggled: {
            root.switched(toggle.checked)
            toggle.checked = Qt.binding(() => root.checked)
        }
    }
}
