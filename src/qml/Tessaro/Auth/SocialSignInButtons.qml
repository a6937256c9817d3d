import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// "or" and the Google button; empty, taking no space, when the build has no Google
// client. No Apple button: the desktop has no Apple sign-in.
Column {
    id: root
    property bool googleBusy: false
    property bool appleBusy: false
    signal googleRequested()
    signal appleRequested()

    readonly property bool available: AppState.account.googleAvailable
    visible: available
    height: available ? implicitHeight : 0
    spacing: 14

    Row {
        width: parent.width
        spacing: 12
        Rectangle {
            width: (parent.width - orLabel.width - 2 * parent.spacing) / 2
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: AppTheme.colors.border
        }
        StyledText {
            id: orLabel
            textStyle: AppTheme.styles.labelMedium
            color: AppTheme.colors.textMuted
            text: "or"
        }
        Rectangle {
            width: (parent.width - orLabel.width - 2 * parent.spacing) / 2
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: AppTheme.colors.border
        }
    }
    PillButton {
        objectName: "googleButton"
        width: parent.width
        label: "Continue with Google"
        variant: PillVariant.Secondary
        size: PillSize.Lg
        badge: googleGlyph
        badgeLeading: true
        loading: root.googleBusy
        enabled: !root.googleBusy && !root.appleBusy
        onClicked: root.googleRequested()
    }
    Component {
        id: googleGlyph
        GoogleGlyph {}
    }
}
