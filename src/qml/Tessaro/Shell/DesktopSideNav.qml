import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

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
            iconName: "shield"; label: "VPN"
            selected: root.location === "/home"
            onClicked: Router.go("/home")
        }
        SideNavItem {
            objectName: "navSpeed"
            iconName: "speed"; label: "Speed"
            selected: root.location === "/speed-test"
            onClicked: Router.go("/speed-test")
        }
        SideNavItem {
            objectName: "navNetwork"
            iconName: "signal_cellular_alt"; label: "Network"
            selected: root.location === "/network-info"
            onClicked: Router.go("/network-info")
        }
    }
    Column {
        anchors.bottom: parent.bottom
        width: parent.width
        SideNavItem {
            objectName: "navTheme"
            readonly property bool dark: AppState.themeCubit.mode === ThemeMode.Dark
            iconName: dark ? "light_mode" : "dark_mode"
            label: dark ? "Light" : "Dark"
            selected: false
            onClicked: AppState.themeCubit.changeTheme()
        }
        SideNavItem {
            objectName: "navSettings"
            iconName: "settings"; label: "Settings"
            selected: false
            onClicked: Router.pushNamed("profile")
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
