import QtQuick
import Tessaro.Controls
import Tessaro.App

// The signed-in account's hub: the header, then the account, legal, this computer's,
// connection, session and danger-zone tiles. Redraws whenever the session store changes.
AccountScreen {
    id: root
    title: "Profile"
    pullToRefresh: true
    refreshing: actions.refreshing

    readonly property ProfileSummary summary: AppState.createProfileSummary(root)
    readonly property ProfileActions actions: AppState.createProfileActions(root)
    readonly property StartAtSignIn startAtSignIn: AppState.createStartAtSignIn(root)
    readonly property ConnectionSettings connection: AppState.createConnectionSettings(root)
    // What the open confirmation does when confirmed.
    property var pendingAction: null

    function ask(title, message, confirmLabel, action) {
        confirm.title = title
        confirm.message = message
        confirm.confirmLabel = confirmLabel
        pendingAction = action
        confirm.open()
    }

    Component.onCompleted: {
        actions.sync()
        connection.read()
    }
    onRefreshRequested: actions.refresh()

    ProfileHeader {
        objectName: "profileHeader"
        summary: root.summary
    }

    ProfileSectionTitle { text: "Account" }
    Column {
        width: parent.width
        spacing: 10
        ProfileTile {
            objectName: "editProfileTile"
            icon: "person"
            title: "Edit profile"
            subtitle: "Display name and country"
            onTapped: Router.push("/profile/edit")
        }
        ProfileTile {
            objectName: "changePasswordTile"
            icon: "lock"
            title: "Change password"
            subtitle: "Sends a reset link to your email"
            actionable: !root.actions.busy
            onTapped: if (root.actions.canResetPassword())
                          root.ask("Change password", root.summary.resetLinkMessage, "Send link",
                                   () => root.actions.sendResetLink())
        }
        ProfileTile {
            objectName: "devicesTile"
            icon: "devices"
            title: "My devices"
            subtitle: root.summary.devicesSubtitle
            onTapped: Router.push("/profile/devices")
        }
    }

    ProfileSectionTitle { text: "Legal" }
    Column {
        width: parent.width
        spacing: 10
        ProfileTile {
            objectName: "privacyTile"
            icon: "privacy_tip"
            title: "Privacy Policy"
            subtitle: "What we collect, and what we never log"
            onTapped: Router.pushNamed("webview", { title: "Privacy Policy", url: AppState.bootstrap.privacyUrl })
        }
        ProfileTile {
            objectName: "termsTile"
            icon: "description"
            title: "Terms & Conditions"
            subtitle: "Guidelines for app usage"
            onTapped: Router.pushNamed("webview", { title: "Terms & Conditions", url: AppState.bootstrap.termsUrl })
        }
    }

    ProfileSectionTitle { text: "This computer" }
    ProfileTile {
        objectName: "startAtSignInTile"
        icon: "power_settings_new"
        title: "Start at sign-in"
        subtitle: root.startAtSignIn.subtitle
        switchable: true
        checked: root.startAtSignIn.enabled
        onSwitched: (on) => root.startAtSignIn.setEnabled(on)
    }

    ProfileSectionTitle {
        objectName: "connectionSection"
        text: "Connection"
    }
    Column {
        width: parent.width
        spacing: 10
        ProfileTile {
            objectName: "lockdownTile"
            icon: "shield"
            title: "Block connections without VPN"
            subtitle: root.connection.lockdownSubtitle
            switchable: true
            actionable: root.connection.lockdownAvailable && !root.connection.busy
            checked: root.connection.lockdown
            onSwitched: (on) => root.connection.setLockdown(on)
        }
        ProfileTile {
            objectName: "allowLocalNetworkTile"
            icon: "lan"
            title: "Allow local network"
            subtitle: "Printers and shared drives stay reachable while traffic is blocked"
            switchable: true
            actionable: !root.connection.busy
            checked: root.connection.allowLocalNetwork
            onSwitched: (on) => root.connection.setAllowLocalNetwork(on)
        }
    }

    ProfileSectionTitle { text: "Session" }
    Column {
        width: parent.width
        spacing: 10
        ProfileTile {
            objectName: "signOutTile"
            icon: "logout"
            title: "Sign out"
            subtitle: "Ends the session on this device only"
            chevron: false
            actionable: !root.actions.busy
            onTapped: root.ask("Sign out", "You'll need to sign in again on this device.", "Sign out",
                               () => root.actions.signOut())
        }
        ProfileTile {
            objectName: "signOutEverywhereTile"
            icon: "phonelink_erase"
            title: "Sign out everywhere"
            subtitle: "Ends the session on every device"
            chevron: false
            actionable: !root.actions.busy
            onTapped: root.ask("Sign out everywhere", "Every device signed in to this account will be signed out.",
                               "Sign out", () => root.actions.signOutEverywhere())
        }
    }

    ProfileSectionTitle { text: "Danger zone" }
    ProfileTile {
        objectName: "deleteAccountTile"
        icon: "delete_forever"
        title: "Delete account"
        subtitle: "Permanently removes your account and its data"
        danger: true
        onTapped: Router.push("/profile/delete-account")
    }

    ConfirmDialog {
        id: confirm
        objectName: "confirmDialog"
        onFinished: (confirmed) => {
            const action = root.pendingAction
            root.pendingAction = null
            if (confirmed && action)
                action()
        }
    }
}
