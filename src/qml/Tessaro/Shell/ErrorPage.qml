import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// Where the router ends when a location matches no route or a redirect chain fails.
FocusScope {
    id: page
    property string location
    property string error
    // Keyboard users start in the screen's first field or button.
    StackView.onActivated: forceActiveFocus()

    BrandBackdrop {
        anchors.fill: parent
        beams: false
    }
    CenteredScrollColumn {
        anchors.fill: parent
        anchors.topMargin: appBar.height

        Item {
            width: Math.min(parent.width - 48, 420)
            height: content.implicitHeight
            anchors.horizontalCenter: parent.horizontalCenter

            Column {
                id: content
                width: parent.width
                spacing: 14

                IconBadge {
                    id: badge
                    objectName: "errorBadge"
                    size: 72
                    icon: "explore_off"
                    fill: AppTheme.colors.dangerSoft
                    foreground: AppTheme.colors.danger
                    anchors.horizontalCenter: parent.horizontalCenter
                    // Grows into place once when the page appears.
                    NumberAnimation on scale {
                        from: 0.8
                        to: 1.0
                        duration: Motion.duration(700)
                        easing.type: Easing.OutElastic
                    }
                }
                Headline {
                    width: parent.width
                    headline: "Page not found"
                    highlight: "not found"
                    horizontalAlignment: Text.AlignHCenter
                }
                Standfirst {
                    objectName: "errorMessage"
                    width: parent.width
                    text: page.error.length > 0 ? page.error : "The page you’re looking for doesn’t exist."
                    horizontalAlignment: Text.AlignHCenter
                }
                StyledText {
                    objectName: "errorLocation"
                    visible: page.location.length > 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textStyle: AppTheme.styles.mono.withSize(12).withColor(AppTheme.colors.textMuted)
                    elide: Text.ElideMiddle
                    text: page.location
                }
                Item { width: 1; height: 8 }
                PillButton {
                    objectName: "backHomeButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Back to home"
                    size: PillSize.Lg
                    focus: true
                    onClicked: Router.go("/")
                }
            }
        }
    }
    SecondaryAppBar {
        id: appBar
        width: page.width
        title: "Not found"
        onBack: Router.pop()
    }
}
