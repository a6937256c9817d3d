import QtQuick

// The quiet background of the content screens: the grid and the bottom glow, without
// beams, anchored at the bottom centre. It draws behind the content and takes no input.
BrandBackdrop {
    property int alignment: Qt.AlignBottom | Qt.AlignHCenter

    anchors.fill: parent
    z: -1
    beams: false
}
