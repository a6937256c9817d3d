import QtQuick
import Tessaro.Theme

// A round badge; with `ring`, a band of surfaceHigh inside a thin borderStrong line.
Item {
    id: root
    property real size: 52
    property bool ring: true
    property color fill: AppTheme.colors.accent
    property color foreground: AppTheme.colors.onAccent
    property string icon
    default property alias content: holder.data

    readonly property real band: 5 * size / 52
    width: size
    height: size

    Rectangle {
        visible: root.ring
        anchors.centerIn: parent
        width: root.size + 2 * (root.band + 1)
        height: width
        radius: width / 2
        color: AppTheme.colors.borderStrong
    }
    Rectangle {
        visible: root.ring
        anchors.centerIn: parent
        width: root.size + 2 * root.band
        height: width
        radius: width / 2
        color: AppTheme.colors.surfaceHigh
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.fill
    }
    MaterialIcon {
        visible: root.icon !== ""
        anchors.centerIn: parent
        name: root.icon
        size: 0.42 * root.size
        color: root.foreground
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
