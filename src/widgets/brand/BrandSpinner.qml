import QtQuick
import Tessaro

// The spinner; it turns only while shown, in a visible window, with motion allowed.
SpinnerPainter {
    id: root
    property real size: 34

    width: size
    height: size
    color: AppTheme.colors.accent

    NumberAnimation on progress {
        objectName: "spinnerTurn"
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
        running: root.visible && Motion.active
    }
}
