import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The six-digit code from the sign-up e-mail, a new code after the cool-down, or back
// to sign-in with another account.
FocusScope {
    id: page
    property string location
    readonly property VerifyEmailForm form: AppState.createVerifyEmailForm(page, location)
    // Keyboard users start in the screen's first field or button.
    StackView.onActivated: forceActiveFocus()

    function forgetSecrets() { codeField.text = "" }
    function submit() { form.submit(codeField.text) }

    Connections {
        target: page.form
        function onSucceeded() { page.forgetSecrets() }
    }
    StackView.onDeactivating: forgetSecrets()
    Component.onDestruction: forgetSecrets()

    DesktopConstrainedBody {
        anchors.fill: parent
        maxWidth: 420

        CenteredScrollColumn {
            anchors.fill: parent

            IconBadge {
                size: 64
                icon: "mark_email_unread"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Headline {
                width: parent.width
                headline: "Confirm your email"
                highlight: "email"
                horizontalAlignment: Text.AlignHCenter
            }
            Standfirst {
                objectName: "codeDestination"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.form.email.length > 0 ? "Enter the six-digit code we sent to " + page.form.email + "."
                                                 : "Enter the six-digit code we emailed you."
            }
            CodeField {
                id: codeField
                objectName: "codeField"
                width: parent.width
                focus: true
                onAccepted: page.submit()
            }
            StyledText {
                objectName: "formError"
                width: parent.width
                visible: text.length > 0
                horizontalAlignment: Text.AlignHCenter
                textStyle: AppTheme.styles.bodySmall
                color: AppTheme.colors.danger
                wrapMode: Text.WordWrap
                text: page.form.error
                Accessible.role: Accessible.AlertMessage
            }
            StyledText {
                objectName: "formInfo"
                width: parent.width
                visible: text.length > 0
                horizontalAlignment: Text.AlignHCenter
                textStyle: AppTheme.styles.bodySmall
                color: AppTheme.colors.accentText
                wrapMode: Text.WordWrap
                text: page.form.info
            }
            PillButton {
                objectName: "confirmButton"
                width: parent.width
                label: "Confirm"
                size: PillSize.Lg
                loading: page.form.busy
                onClicked: page.submit()
            }
            TextButton {
                objectName: "resendButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: page.form.cooldown > 0 ? "Send a new code (" + page.form.cooldown + "s)" : "Send a new code"
                enabled: !page.form.sending && page.form.cooldown === 0
                onClicked: page.form.resend()
            }
            TextButton {
                objectName: "differentAccountButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Use a different account"
                enabled: !page.form.busy
                onClicked: page.form.useDifferentAccount()
            }
        }
    }
}
