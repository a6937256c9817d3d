import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// The spinner; it turns only while shown and in sight (not scrolled or clipped away), in a
// visible window, with motion allowed: a turn runs the animation clock, and with it a frame
// at the display's rate.
SpinnerPainter {
    id: root
    property real size: 34

    width: size
    height: size
    color: AppTheme.colors.accent

    ItemInSight {
        id: sight
        item: root
    }

    NumberAnimation on progress {
        objectName: "spinnerTurn"
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
        running: root.visible && sight.inSight && Motion.active
    }
}
