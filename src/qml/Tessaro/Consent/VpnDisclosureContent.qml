pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// What the consent sheet says, in a column that scrolls when the window is short, with its
// three ways out.
Flickable {
    id: root
    objectName: "disclosureContent"
    property real maximumHeight: 600
    // The sheet is open: the agreement takes the keyboard first.
    property bool shown: false
    signal agreeClicked()
    signal notNowClicked()
    signal privacyClicked()

    onShownChanged: if (shown) agreeButton.forceActiveFocus()

    implicitHeight: Math.min(column.implicitHeight, maximumHeight)
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: root.width
        spacing: 14

        Row {
            spacing: 14
            width: column.width
            IconBadge {
                size: 44
                ring: false
                icon: "vpn_lock"
                anchors.verticalCenter: parent.verticalCenter
            }
            Headline {
                objectName: "disclosureHeadline"
                headline: "Before we connect"
                highlight: "connect"
                headlineStyle: AppTheme.styles.titleLarge
                width: column.width - 58
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        StyledText {
            width: column.width
            textStyle: AppTheme.styles.bodyMedium
            wrapMode: Text.WordWrap
            text: "Tessaro uses the system VPN service to create an encrypted tunnel from this device to the server you pick. The system will ask you to allow that on the next screen."
        }
        Repeater {
            model: [
                { icon: "alt_route", text: "While connected, internet traffic from every app on this device is routed through the tunnel." },
                { icon: "visibility_off", text: "We do not log, inspect or sell the sites you visit or the content you send." },
                { icon: "query_stats", text: "We do record which server a session used, when it started and ended, and how much data moved — to run capacity and stop abuse." },
                { icon: "phonelink_ring", text: "Your device model, OS and app version identify this installation so the right configuration reaches it." },
                { icon: "power", text: "The tunnel only runs while you have it switched on. Disconnect any time from the home screen." }
            ]
            Row {
                id: point
                required property var modelData
                spacing: 12
                width: column.width
                MaterialIcon {
                    name: point.modelData.icon
                    size: 20
                    color: AppTheme.colors.accentText
                }
                StyledText {
                    width: point.width - 32
                    textStyle: AppTheme.styles.bodyMedium
                    color: AppTheme.colors.textSecondary
                    wrapMode: Text.WordWrap
                    text: point.modelData.text
                }
            }
        }
        TextButton {
            objectName: "disclosurePrivacy"
            label: "Read the full Privacy Policy"
            leftPadding: 0
            onClicked: root.privacyClicked()
        }
        PillButton {
            id: agreeButton
            objectName: "disclosureAgree"
            label: "I agree, connect"
            size: PillSize.Lg
            variant: PillVariant.Primary
            expand: true
            width: column.width
            onClicked: root.agreeClicked()
        }
        TextButton {
            objectName: "disclosureNotNow"
            label: "Not now"
            color: AppTheme.colors.textSecondary
            anchors.horizontalCenter: parent.horizontalCenter
            onClicked: root.notNowClicked()
        }
    }
}
