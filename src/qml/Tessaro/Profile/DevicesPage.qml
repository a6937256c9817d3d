pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The devices signed in to the account, in the API's order; each can be removed after a
// confirmation. Removing this computer signs it out here.
AccountScreen {
    id: root
    title: "My devices"
    pullToRefresh: devices.count > 0

    readonly property DeviceListModel devices: AppState.createDeviceList(root)
    property string pendingId

    Component.onCompleted: devices.load()
    onRefreshRequested: devices.load()

    function askRemoval(deviceId, name, current) {
        pendingId = deviceId
        confirm.title = "Remove " + name + "?"
        confirm.message = current
            ? "This is the device you're using. Removing it disconnects the VPN and signs you out here."
            : "That device is signed out and disconnected immediately."
        confirm.open()
    }

    Item {
        objectName: "devicesState"
        visible: root.devices.loading || root.devices.error.length > 0 || root.devices.count === 0
        width: parent.width
        height: visible ? root.viewHeight - 40 : 0

        CircleLoadingWidget {
            objectName: "devicesLoading"
            visible: root.devices.loading
        }
        Column {
            visible: !root.devices.loading && root.devices.error.length > 0
            anchors.centerIn: parent
            width: parent.width
            spacing: 16
            StyledText {
                objectName: "devicesError"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textStyle: AppTheme.styles.bodyMedium
                wrapMode: Text.WordWrap
                text: root.devices.error
            }
            PillButton {
                objectName: "retryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Try again"
                variant: PillVariant.Secondary
                size: PillSize.Sm
                badge: "refresh"
                onClicked: root.devices.load()
            }
        }
        EmptyWidget {
            objectName: "devicesEmpty"
            visible: !root.devices.loading && root.devices.error.length === 0 && root.devices.count === 0
            title: "No devices yet"
            message: "This installation registers itself the first time it connects."
            icon: "devices"
        }
    }
    Item { width: 1; height: 12; visible: deviceColumn.visible }
    Column {
        id: deviceColumn
        visible: !root.devices.loading && root.devices.error.length === 0
        width: parent.width
        spacing: 12
        Repeater {
            model: root.devices
            delegate: DeviceCard {
                objectName: "deviceCard"
                busy: root.devices.removingId === deviceId
                canRemove: root.devices.removingId.length === 0
                onRemoveRequested: root.askRemoval(deviceId, displayName, isCurrent)
            }
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "confirmDialog"
        confirmLabel: "Remove"
        onFinished: (confirmed) => {
            const id = root.pendingId
            root.pendingId = ""
            if (confirmed)
                root.devices.remove(id)
        }
    }
}
