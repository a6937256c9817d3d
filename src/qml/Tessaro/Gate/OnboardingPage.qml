import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The one onboarding page: the connect button turning on its own, the promise, and the
// way in.
FocusScope {
    id: page
    property string location
    // Keyboard users start in the screen's first field or button.
    StackView.onActivated: forceActiveFocus()

    function getStarted() {
        AppState.onboardingCubit.userIsOnboarded()
        // The guard sends a user who is not signed in on to sign-in.
        Router.replaceNamed("home")
    }

    DesktopConstrainedBody {
        anchors.fill: parent
        maxWidth: 480

        Item {
            id: freeSpace
            anchors.top: parent.top
            anchors.bottom: story.top
            width: parent.width

            OrbitConnectButton {
                objectName: "orbitShowcase"
                showcase: true
                size: Math.max(120, Math.min(300, Math.min(freeSpace.width, freeSpace.height) - 16))
                anchors.centerIn: parent
            }
        }
        Column {
            id: story
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            width: parent.width
            spacing: 16

            Eyebrow {
                objectName: "onboardingEyebrow"
                text: "Own WireGuard network"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Headline {
                width: parent.width
                headline: "Your private line to everywhere."
                highlight: "everywhere."
                headlineStyle: AppTheme.styles.displayHero.withSize(34)
                horizontalAlignment: Text.AlignHCenter
            }
            Standfirst {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Our own WireGuard network on desktop, phone, TV and browser. One tap to connect, no record of where you went."
            }
            Item { width: 1; height: 4 }
            PillButton {
                objectName: "getStartedButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Let's get started"
                size: PillSize.Lg
                focus: true
                onClicked: page.getStarted()
            }
        }
    }
}
