import QtQuick
import Tessaro

// Where the router ends when a location matches no route or a redirect chain fails.
Item {
    id: root
    property string location
    property string error

    BrandBackdrop { anchors.fill: parent; beams: false }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12
        Headline {
            width: parent.width
            headline: "Page not found"
            highlight: "not found"
            horizontalAlignment: Text.AlignHCenter
        }
        Standfirst {
            objectName: "errorMessage"
            width: parent.width
            text: root.error
            horizontalAlignment: Text.AlignHCenter
        }
        Item { width: 1; height: 12 }
        PillButton {
            anchors.horizontalCenter: parent.horizontalCenter
            width: implicitWidth
            label: "Go home"
            variant: PillVariant.Secondary
            size: PillSize.Md
            onClicked: Router.go("/")
        }
    }
}
