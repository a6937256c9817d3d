import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// One of each shared control, as a person meets them.
Rectangle {
    width: 720
    height: 720
    color: AppTheme.colors.background

    Row {
        x: 24
        y: 24
        spacing: 24
        Column {
            spacing: 16
            width: 320
            PrimaryAppBar {
                width: parent.width
                title: "Account"
                IconButton { iconName: "refresh"; label: "Refresh" }
            }
            PillButton { label: "Continue"; size: PillSize.Lg }
            PillButton { label: "Retry"; variant: PillVariant.Secondary; size: PillSize.Sm; badge: "refresh" }
            PillButton { label: "Delete"; variant: PillVariant.Danger; showBadge: false }
            PillButton { label: "Saving"; variant: PillVariant.Outline; loading: true }
            Row {
                spacing: 8
                TextButton { label: "Cancel" }
                TextButton { label: "Sign out"; color: AppTheme.colors.danger }
                WindowButton { iconName: "remove"; label: "Minimize" }
            }
            BrandTextField { width: parent.width; label: "Email"; leadingIcon: "mail"; text: "ada@example.com" }
            BrandTextField {
                width: parent.width
                label: "Password"
                leadingIcon: "lock"
                obscured: true
                text: "hunter22"
                errorText: "At least 8 characters"
            }
        }
        Column {
            spacing: 16
            Row {
                Rectangle {
                    width: 76
                    height: 260
                    color: AppTheme.colors.background
                    border.color: AppTheme.colors.border
                    Column {
                        y: 8
                        SideNavItem { iconName: "shield"; label: "VPN"; selected: true }
                        SideNavItem { iconName: "speed"; label: "Speed" }
                        SideNavItem { iconName: "signal_cellular_alt"; label: "Network" }
                    }
                }
            }
            Row {
                spacing: 16
                RemoteAvatar { size: 64; name: "Ada Lovelace"; url: "" }
                RemoteAvatar { size: 64; email: "grace.hopper@example.com" }
            }
            Column {
                spacing: 8
                Skeleton { width: 240; height: 18 }
                Skeleton { width: 180; height: 18 }
                Skeleton { width: 240; height: 48; radius: 16 }
            }
            Row {
                spacing: 16
                OrbitConnectButton { size: 140 }
                // Decorative: not in the tree at all.
                OrbitConnectButton { size: 100; showcase: true }
            }
            StyledText {
                DateFormat { id: dates; localeName: "en_US" }
                text: "Since " + dates.monthYearOf("2026-01-05T14:03:00Z")
                      + "\nLast active " + dates.dateTimeOf("2026-01-05T14:03:00Z")
            }
        }
    }
}
