import QtQuick

// The panel background behind a centred column no wider than `maxWidth`.
Item {
    id: root
    property real maxWidth: 520
    property alias beams: background.beams
    default property alias content: column.data

    DesktopPanelBackground {
        id: background
        showGlobe: false
    }
    Item {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, root.maxWidth)
        height: parent.height
    }
}
