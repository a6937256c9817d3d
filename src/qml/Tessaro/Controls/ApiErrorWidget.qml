import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// An error view with a retry button.
Item {
    id: root
    property string message: "Something went wrong"
    signal retry()

    anchors.fill: parent

    Column {
        anchors.centerIn: parent
        width: Math.max(0, root.width - 32)
        IconBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "error"
            size: 56
            fill: AppTheme.colors.dangerSoft
            foreground: AppTheme.colors.danger
        }
        Item { width: 1; height: 16 }
        StyledText {
            width: parent.width
            textStyle: AppTheme.styles.titleMedium
            text: "Something went wrong"
            horizontalAlignment: Text.AlignHCenter
        }
        Item { width: 1; height: 8 }
        StyledText {
            width: parent.width
            textStyle: AppTheme.styles.bodyMedium
            text: root.message
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 24 }
        PillButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Retry"
            variant: PillVariant.Secondary
            size: PillSize.Sm
            badge: "refresh"
            ring: false
            expand: false
            width: implicitWidth
            onClicked: root.retry()
        }
    }
}
