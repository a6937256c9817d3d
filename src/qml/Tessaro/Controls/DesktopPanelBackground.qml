import QtQuick

BrandBackdrop {
    property bool showGlobe: false

    anchors.fill: parent
    beams: true
    globeOpacity: showGlobe ? 0.07 : 0
    globeAlignment: Qt.point(0, -0.2)
    globeWidthFactor: 1.05
}
