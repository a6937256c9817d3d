import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// Sign-in with e-mail and password, or with Google.
FocusScope {
    id: page
    property string location
    readonly property AccountForm form: AppState.createAccountForm(page, location)
    // Keyboard users start in the screen's first field or button.
    StackView.onActivated: forceActiveFocus()

    // Nothing typed into the password field outlives the attempt that used it or the
    // screen being covered.
    function forgetSecrets() { passwordField.text = "" }
    function submit() { form.signIn(emailField.text, passwordField.text) }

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

            BrandLogo {
                size: 72
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Headline {
                width: parent.width
                headline: "Welcome to Tessaro"
                highlight: "Tessaro"
                horizontalAlignment: Text.AlignHCenter
            }
            Standfirst {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Sign in to connect. Fast, private WireGuard VPN."
            }
            BrandTextField {
                id: emailField
                objectName: "emailField"
                width: parent.width
                focus: true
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
                label: "Password"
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
                objectName: "signInButton"
                width: parent.width
                label: "Sign in"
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
                objectName: "createAccountButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Don't have an account? Create one"
                onClicked: Router.push("/register")
            }
        }
    }
}
