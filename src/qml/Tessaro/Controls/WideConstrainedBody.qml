import QtQuick

// Below 600 pixels the child takes the full width; from 600 on it is centred, at most 560.
Item {
    id: root
    property real maxWidth: 560
    default property alias content: column.data

    Item {
        id: column
        objectName: "wideColumn"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width < 600 ? root.width : Math.min(root.width, root.maxWidth)
        height: parent.height
    }
}
