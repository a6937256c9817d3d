import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// A placeholder block for content that is loading. With `pulse` it breathes slowly while
// motion is allowed and it is shown; otherwise it stays still.
Rectangle {
    id: root
    property bool pulse: true
    readonly property bool animating: pulse && visible && Motion.active

    implicitWidth: 120
    implicitHeight: 16
    radius: 8
    color: AppTheme.colors.surfaceHigh
    opacity: clock.value
    Accessible.ignored: true

    PulseClock {
        id: clock
        running: root.animating
    }
}
