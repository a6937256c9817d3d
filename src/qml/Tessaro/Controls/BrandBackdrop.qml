import QtQuick
import Tessaro.Controls

// Grid, beams and bottom glow, with the globe over them when its opacity is above 0.
// Decorative: clipped to its space and deaf to the pointer.
Item {
    id: root
    property bool beams: true
    property real globeOpacity: 0
    property point globeAlignment: Qt.point(0, 0)   // -1..1 on each axis, 0 = centre
    property real globeWidthFactor: 1

    clip: true
    enabled: false
    Accessible.ignored: true

    BackdropPainter {
        anchors.fill: parent
        beams: root.beams
    }
    // Made only when it shows: a hidden painted item is still painted, and the globe is a
    // window-sized picture.
    Loader {
        active: root.globeOpacity > 0
        opacity: root.globeOpacity
        width: root.width * root.globeWidthFactor
        height: width
        x: (root.width - width) / 2 * (1 + root.globeAlignment.x)
        y: (root.height - height) / 2 * (1 + root.globeAlignment.y)
        sourceComponent: BrandGlobe {}
    }
}
