import QtQuick
import Tessaro.Controls
import Tessaro.App

// The one-time consent asked before the first connection. It answers once per opening:
// `agreed` after the agreement is stored, `declined` for "Not now", for the privacy
// policy link and for Escape.
BottomSheet {
    id: root
    objectName: "vpnDisclosureSheet"
    property bool answer: false
    signal agreed()
    signal declined()

    title: "Before we connect"
    topPadding: 28
    bottomPadding: 20
    leftPadding: 32
    rightPadding: 32

    onAboutToShow: answer = false
    onClosed: answer ? agreed() : declined()

    function agree() {
        AppState.consent.accept().then(() => {
            if (root.opened) {
                root.answer = true
                root.close()
            }
        })
    }

    contentItem: VpnDisclosureContent {
        maximumHeight: (root.parent ? root.parent.height : 700) - 120
        shown: root.opened
        onAgreeClicked: root.agree()
        onNotNowClicked: root.close()
        onPrivacyClicked: {
            root.close()
            Router.pushNamed("webview", { "title": "Privacy Policy", "url": AppState.bootstrap.privacyUrl })
        }
    }
}
