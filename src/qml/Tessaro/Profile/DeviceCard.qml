import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.Controls

// One device of the account (a row of the device list), highlighted when it is this
// computer, with its remove button (a spinner while it is being removed).
GlassCard {
    id: root
    required property string deviceId
    required property string displayName
    required property string details
    required property string lastActive
    required property string icon
    required property bool isCurrent
    property bool busy: false
    property bool canRemove: true
    signal removeRequested()

    width: parent ? parent.width : implicitWidth
    height: Math.max(74, textColumn.implicitHeight + 2 * padding)
    lime: isCurrent
    Accessible.name: displayName + (isCurrent ? ", this device" : "")
    Accessible.description: details

    GlyphTile {
        id: tile
        size: 42
        highlighted: root.isCurrent
        anchors.verticalCenter: parent.verticalCenter
        MaterialIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 20
            color: AppTheme.colors.accentText
        }
    }
    Column {
        id: textColumn
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Row {
            width: parent.width
            spacing: 8
            StyledText {
                objectName: "deviceName"
                width: Math.min(implicitWidth, parent.width - (chip.visible ? chip.width + 8 : 0))
                anchors.verticalCenter: parent.verticalCenter
                textStyle: AppTheme.styles.titleMedium.withWeight(600)
                text: root.displayName
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            BrandChip {
                id: chip
                objectName: "thisDeviceChip"
                visible: root.isCurrent
                anchors.verticalCenter: parent.verticalCenter
                tone: "accent"
                label: "This device"
                Accessible.ignored: true
            }
        }
        StyledText {
            objectName: "deviceDetails"
            visible: root.details.length > 0
            width: parent.width
            textStyle: AppTheme.styles.bodySmall
            text: root.details
            elide: Text.ElideRight
        }
        StyledText {
            objectName: "deviceLastActive"
            visible: root.lastActive.length > 0
            width: parent.width
            textStyle: AppTheme.styles.labelSmall
            color: AppTheme.colors.textMuted
            text: root.lastActive
            elide: Text.ElideRight
        }
    }
    Item {
        id: trailing
        width: 40
        height: 40
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        BrandSpinner {
            visible: root.busy
            anchors.centerIn: parent
            size: 20
            color: AppTheme.colors.accent
        }
        IconButton {
            id: removeButton
            objectName: "removeDeviceButton"
            visible: !root.busy
            enabled: root.canRemove
            anchors.fill: parent
            iconName: "delete_outline"
            iconSize: 20
            color: AppTheme.colors.danger
            label: "Remove device"
            onClicked: root.removeRequested()
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: "Remove device"
        }
    }
}
