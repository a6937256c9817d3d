import QtQuick
import QtQuick.Templates as T
import Tessaro.Theme

// An on/off switch: Tab focus, Space (from the template) and Return to flip it, and
// `label` as the name a screen reader announces with its state.
T.Switch {
    id: root
    property string label

    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 46
    implicitHeight: 28
    opacity: enabled ? 1 : 0.55

    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked

    Keys.onReturnPressed: { root.toggle(); root.toggled() }
    Keys.onEnterPressed: { root.toggle(); root.toggled() }

    indicator: Rectangle {
        width: root.width
        height: root.height
        radius: height / 2
        color: root.checked ? AppTheme.colors.accent : AppTheme.colors.surfaceHigh
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? AppTheme.colors.accentText
                    : root.checked ? AppTheme.colors.accent : AppTheme.colors.borderStrong
        Behavior on color { ColorAnimation { duration: Motion.duration(150) } }

        Rectangle {
            width: parent.height - 8
            height: width
            radius: width / 2
            y: 4
            x: root.checked ? parent.width - width - 4 : 4
            color: root.checked ? AppTheme.colors.onAccent : AppTheme.colors.textSecondary
            Behavior on x { NumberAnimation { duration: Motion.duration(150); easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {}

    HoverHandler { cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
