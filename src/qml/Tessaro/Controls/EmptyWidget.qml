import QtQuick
import Tessaro.Theme

Item {
    id: root
    property string title
    property string message
    property string icon: "inbox"

    anchors.fill: parent

    Column {
        anchors.centerIn: parent
        width: Math.max(0, root.width - 48)
        spacing: 0
        IconBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: root.icon
            size: 64
            fill: AppTheme.colors.surfaceHigh
            foreground: AppTheme.colors.textSecondary
        }
        Item { width: 1; height: 24 }
        StyledText {
            width: parent.width
            textStyle: AppTheme.styles.headlineSmall
            text: root.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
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
    }
}
