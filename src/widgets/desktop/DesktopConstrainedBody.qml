import QtQuick
import Tessaro

// The panel background behind a centred column no wider than `maxWidth`.
Item {
    id: root
    property real maxWidth: 520
    default property alias content: column.data

    DesktopPanelBackground { showGlobe: false }
    Item {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, root.maxWidth)
        height: parent.height
    }
}
