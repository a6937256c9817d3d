import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The public address as the internet sees it, whether the tunnel protects it, and the way
// to the network details (or a retry when the lookup failed).
GlassTile {
    id: root
    readonly property PublicAddressReadout readout: AppState.createPublicAddressReadout(root)

    interactive: true
    padding: 12
    implicitHeight: 66
    Accessible.name: "Your IP " + readout.address + ", " + readout.detail
    onTapped: readout.tap()

    Connections {
        target: root.readout
        function onOpenDetails() { Router.go("/network-info") }
    }

    Row {
        id: row
        width: parent.width
        height: parent.height
        spacing: 12

        GlyphTile {
            size: 42
            anchors.verticalCenter: parent.verticalCenter
            MaterialIcon {
                visible: !root.readout.loading
                anchors.centerIn: parent
                name: "public"
                size: 20
                color: root.readout.failed ? AppTheme.colors.textMuted : AppTheme.colors.accentText
            }
            Skeleton {
                visible: root.readout.loading
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
            }
        }
        Column {
            width: row.width - 42 - chip.width - 30 - 3 * row.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            StyledText {
                textStyle: AppTheme.styles.eyebrow
                text: "Your IP".toUpperCase()
            }
            StyledText {
                objectName: "publicAddress"
                visible: !root.readout.loading
                width: parent.width
                textStyle: AppTheme.styles.mono.withSize(15)
                text: root.readout.address
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Skeleton { visible: root.readout.loading; width: 120; height: 15 }
            StyledText {
                objectName: "publicAddressDetail"
                visible: !root.readout.loading
                width: parent.width
                textStyle: AppTheme.styles.labelSmall
                color: AppTheme.colors.textMuted
                text: root.readout.detail
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Skeleton { visible: root.readout.loading; width: 90; height: 11 }
        }
        BrandChip {
            id: chip
            objectName: "protectionChip"
            anchors.verticalCenter: parent.verticalCenter
            dot: true
            label: root.readout.protectedConnection ? "Protected" : "Unprotected"
            tone: root.readout.protectedConnection ? "accent" : "neutral"
        }
        Rectangle {
            width: 30
            height: 30
            radius: 15
            anchors.verticalCenter: parent.verticalCenter
            color: "transparent"
            border.width: 1
            border.color: AppTheme.colors.borderStrong
            Glyph {
                anchors.centerIn: parent
                kind: Glyph.ArrowRight
                size: 12
                width: size
                height: size
                color: AppTheme.colors.textSecondary
            }
        }
    }
}
