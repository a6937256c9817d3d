import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The brand shield on accent while the start decides where the user begins.
Rectangle {
    id: page
    property string location
    readonly property StartDestination destination: AppState.createStartDestination(page, location)

    color: AppTheme.colors.accent

    Glyph {
        objectName: "splashShield"
        anchors.centerIn: parent
        kind: Glyph.Shield
        size: 120
        width: 120
        height: 120
        color: AppTheme.colors.onAccent
        Accessible.role: Accessible.Graphic
        Accessible.name: "Tessaro"
    }
}
