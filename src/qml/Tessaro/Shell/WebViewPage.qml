import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Controls
import Tessaro.App

// Hands a document to the system browser; nothing is shown inside the app.
FocusScope {
    id: page
    property string location
    readonly property string title: Router.queryParameterOf(location, "title")
    readonly property string url: Router.queryParameterOf(location, "url")
    // Keyboard users start in the screen's first field or button.
    StackView.onActivated: forceActiveFocus()

    Component.onCompleted: AppState.links.open(url)

    DesktopConstrainedBody {
        anchors.fill: parent
        maxWidth: 420

        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: 20

            Standfirst {
                objectName: "webMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.title + " opens in your browser."
            }
            PillButton {
                objectName: "openInBrowserButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Open in browser"
                variant: PillVariant.Secondary
                size: PillSize.Md
                badge: "open_in_new"
                focus: true
                onClicked: AppState.links.open(page.url)
            }
        }
    }
    SecondaryAppBar {
        id: appBar
        width: page.width
        title: page.title
        onBack: Router.pop()
    }
}
