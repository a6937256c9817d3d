import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// Sign-up with name, e-mail and password, or with Google.
FocusScope {
    id: page
    property string location
    readonly property AccountForm form: AppState.createAccountForm(page, location)
    // Keyboard users start in the screen's first field or button.
    StackView.onActivated: forceActiveFocus()

    function forgetSecrets() { passwordField.text = "" }
    function submit() { form.createAccount(nameField.text, emailField.text, passwordField.text) }

    Connections {
        target: page.form
        function onSucceeded() { page.forgetSecrets() }
    }
    StackView.onDeactivating: forgetSecrets()
    Component.onDestruction: forgetSecrets()

    DesktopConstrainedBody {
        anchors.fill: parent
        maxWidth: 420
        beams: false

        CenteredScrollColumn {
            anchors.fill: parent
            anchors.topMargin: appBar.height

            Headline {
                width: parent.width
                headline: "Your account, in a minute"
                highlight: "a minute"
                headlineStyle: AppTheme.styles.headlineSmall
            }
            Standfirst {
                width: parent.width
                text: "Free to use. No card, no ads."
            }
            BrandTextField {
                id: nameField
                objectName: "nameField"
                width: parent.width
                focus: true
                label: "Name (optional)"
                leadingIcon: "person"
                errorText: page.form.nameError
                onSubmitted: emailField.forceActiveFocus()
            }
            BrandTextField {
                id: emailField
                objectName: "emailField"
                width: parent.width
                label: "Email"
                leadingIcon: "alternate_email"
                errorText: page.form.emailError
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onSubmitted: passwordField.forceActiveFocus()
            }
            BrandTextField {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                label: "Password (min 8 characters)"
                leadingIcon: "lock"
                obscured: true
                errorText: page.form.passwordError
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onSubmitted: page.submit()
            }
            StyledText {
                objectName: "formError"
                width: parent.width
                visible: text.length > 0
                textStyle: AppTheme.styles.bodySmall
                color: AppTheme.colors.danger
                wrapMode: Text.WordWrap
                text: page.form.error
                Accessible.role: Accessible.AlertMessage
            }
            PillButton {
                objectName: "createAccountButton"
                width: parent.width
                label: "Create account"
                size: PillSize.Lg
                loading: page.form.busy
                onClicked: page.submit()
            }
            SocialSignInButtons {
                width: parent.width
                googleBusy: page.form.googleBusy
                appleBusy: page.form.appleBusy
                onGoogleRequested: page.form.signInWithGoogle()
                onAppleRequested: page.form.signInWithApple()
            }
            TextButton {
                objectName: "haveAccountButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "I already have an account"
                onClicked: Router.canPop ? Router.pop() : Router.go("/login")
            }
        }
    }
    SecondaryAppBar {
        id: appBar
        width: page.width
        title: "Create account"
        onBack: Router.pop()
    }
}
