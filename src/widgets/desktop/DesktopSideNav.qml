import QtQuick
import Tessaro

// The side navigation of the three main screens, the theme switch, Settings and the version.
Rectangle {
    id: root
    property string location: Router.path

    width: 76
    color: AppTheme.colors.background

    Column {
        id: top
        width: parent.width
        Item { width: 1; height: 14 }
        BrandLogo { size: 38; anchors.horizontalCenter: parent.horizontalCenter }
        Item { width: 1; height: 22 }
        SideNavItem {
            objectName: "navVpn"
            icon: "shield"; label: "VPN"
            selected: root.location === "/home"
            onTapped: Router.go("/home")
        }
        SideNavItem {
            objectName: "navSpeed"
            icon: "speed"; label: "Speed"
            selected: root.location === "/speed-test"
            onTapped: Router.go("/speed-test")
        }
        SideNavItem {
            objectName: "navNetwork"
            icon: "signal_cellular_alt"; label: "Network"
            selected: root.location === "/network-info"
            onTapped: Router.go("/network-info")
        }
    }
    Column {
        anchors.bottom: parent.bottom
        width: parent.width
        SideNavItem {
            objectName: "navTheme"
            readonly property bool dark: AppState.themeCubit.mode === ThemeMode.Dark
            icon: dark ? "light_mode" : "dark_mode"
            label: dark ? "Light" : "Dark"
            selected: false
            onTapped: AppState.themeCubit.changeTheme()
        }
        SideNavItem {
            objectName: "navSettings"
            icon: "settings"; label: "Settings"
            selected: false
            onTapped: Router.pushNamed("profile")
        }
        Item { width: 1; height: 8 }
        StyledText {
            objectName: "versionLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            textStyle: AppTheme.styles.labelSmall.withSize(10 * ScreenUtil.textScale)
            color: AppTheme.colors.textMuted
            text: "v" + Desktop.appVersion
        }
        Item { width: 1; height: 10 }
    }
    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: AppTheme.colors.border
    }
}
