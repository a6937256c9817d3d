import QtQuick
import Tessaro.Controls

// The servers screen while the catalogue loads: ten placeholder rows shaped like a
// location (flag, title, subtitle, load chip, marker), breathing while motion is allowed.
Column {
    id: root
    spacing: 10
    Accessible.role: Accessible.Animation
    Accessible.name: "Loading locations"

    Repeater {
        model: 10
        GlassCard {
            width: parent ? parent.width : 0
            height: 72
            padding: 14
            Skeleton {
                width: 44
                height: 44
                radius: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                x: 58
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Skeleton { width: 96; height: 14; radius: 7 }
                Skeleton { width: 128; height: 10; radius: 5 }
            }
            Skeleton {
                anchors.right: marker.left
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 74
                height: 26
                radius: 13
            }
            Skeleton {
                id: marker
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                radius: 12
            }
        }
    }
}
