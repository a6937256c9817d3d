import QtQuick
import Tessaro

// A placeholder block for content that is loading. With `pulse` it breathes slowly while
// motion is allowed and it is shown; otherwise it stays still.
Rectangle {
    id: root
    property bool pulse: true
    property real phase
    readonly property bool animating: pulse && visible && Motion.active

    implicitWidth: 120
    implicitHeight: 16
    radius: 8
    color: AppTheme.colors.surfaceHigh
    opacity: animating ? phase : 1
    Accessible.ignored: true

    SequentialAnimation on phase {
        running: root.animating
        loops: Animation.Infinite
        NumberAnimation { from: 1; to: 0.45; duration: 900; easing.type: Easing.InOutSine }
        NumberAnimation { from: 0.45; to: 1; duration: 900; easing.type: Easing.InOutSine }
    }
}
