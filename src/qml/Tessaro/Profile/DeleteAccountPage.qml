pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// Deletes the account once the confirmation word is typed and the dialog confirmed.
AccountScreen {
    id: root
    title: "Delete account"
    initialFocus: word

    readonly property AccountDeletion deletion: AppState.createAccountDeletion(root)

    Item { width: 1; height: 12 }
    Column {
        width: parent.width
        spacing: 16

        IconBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 64
            ring: false
            fill: AppTheme.colors.dangerSoft
            foreground: AppTheme.colors.danger
            icon: "warning"
        }
        Headline {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            headlineStyle: AppTheme.styles.headlineSmall
            headline: "This is permanent"
            highlight: "permanent"
            Accessible.role: Accessible.Heading
            Accessible.name: headline
        }
        Standfirst {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Deleting your account signs you out everywhere and removes it from our systems. There is no way to restore it afterwards."
        }
        DeletionBullets {
            title: "Deleted immediately"
            danger: true
            items: ["Your account, email address and display name", "Every registered device and its access token",
                    "Your VPN keys and any active tunnel", "Connection metadata tied to your account"]
        }
        DeletionBullets {
            title: "Kept, and why"
            items: ["Anonymised, aggregate counters that are not linked to you"]
        }
        StyledText {
            textStyle: AppTheme.styles.labelLarge
            text: "Type DELETE to confirm"
            Accessible.ignored: true
        }
        Rectangle {
            width: parent.width
            height: 56
            radius: 14
            color: AppTheme.colors.surface
            border.width: word.activeFocus ? 1.5 : 1
            border.color: word.activeFocus ? AppTheme.colors.danger : AppTheme.colors.borderStrong
            StyledText {
                x: word.leftPadding
                anchors.verticalCenter: parent.verticalCenter
                visible: word.text.length === 0
                textStyle: AppTheme.styles.mono.withSize(16).withLetterSpacing(2)
                color: AppTheme.colors.textMuted
                text: "DELETE"
                Accessible.ignored: true
            }
            T.TextField {
                id: word
                objectName: "confirmationField"
                anchors.fill: parent
                leftPadding: 16
                rightPadding: 16
                font: AppTheme.styles.mono.withSize(16).withLetterSpacing(2).font
                color: AppTheme.colors.textPrimary
                selectionColor: AppTheme.withOpacity(AppTheme.colors.danger, 0.3)
                verticalAlignment: TextInput.AlignVCenter
                inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                selectByMouse: true
                text: root.deletion.confirmation
                onTextChanged: root.deletion.confirmation = text
                onAccepted: if (root.deletion.confirmed) confirm.open()
                Accessible.name: "Type DELETE to confirm"
                cursorDelegate: Rectangle {
                    width: 2
                    color: AppTheme.colors.danger
                    visible: word.cursorVisible
                }
            }
        }
        PillButton {
            objectName: "deleteButton"
            width: parent.width
            label: "Delete my account"
            variant: PillVariant.Danger
            size: PillSize.Lg
            enabled: root.deletion.confirmed
            loading: root.deletion.busy
            onClicked: confirm.open()
        }
        TextButton {
            objectName: "keepButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Keep my account"
            enabled: !root.deletion.busy
            onClicked: Router.pop()
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "confirmDialog"
        title: "Delete account?"
        message: "This cannot be undone. Your account and every device signed in to it are removed permanently."
        cancelLabel: "Keep my account"
        confirmLabel: "Delete forever"
        onFinished: (confirmed) => { if (confirmed) root.deletion.deleteAccount() }
    }
}
