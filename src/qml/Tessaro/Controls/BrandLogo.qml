import QtQuick
import Tessaro.Controls

// The logo square; the same in both themes.
LogoPainter {
    property real size: 38

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Tessaro"
}
