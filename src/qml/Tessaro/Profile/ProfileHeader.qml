import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The account at a glance: the picture (or initials) in two soft halos, the name, the
// e-mail with its verification mark and, when known, since when the account exists.
GlassCard {
    id: root
    required property ProfileSummary summary

    width: parent ? parent.width : implicitWidth
    height: content.implicitHeight + 2 * padding
    padding: 24

    Column {
        id: content
        width: parent.width
        spacing: 12

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 84 + 2 * 16
            height: width
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: AppTheme.withOpacity(AppTheme.colors.accent, 0.08)
            }
            Rectangle {
                anchors.centerIn: parent
                width: 84 + 2 * 8
                height: width
                radius: width / 2
                color: AppTheme.withOpacity(AppTheme.colors.accent, 0.16)
            }
            RemoteAvatar {
                objectName: "profileAvatar"
                anchors.centerIn: parent
                size: 84
                url: root.summary.avatarUrl
                name: root.summary.name
                email: root.summary.email
            }
        }
        StyledText {
            objectName: "profileName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textStyle: AppTheme.styles.titleLarge
            text: root.summary.displayName
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            StyledText {
                id: emailText
                objectName: "profileEmail"
                width: Math.min(implicitWidth, content.width - 22)
                anchors.verticalCenter: parent.verticalCenter
                textStyle: AppTheme.styles.bodyMedium
                text: root.summary.emailLine
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            MaterialIcon {
                objectName: root.summary.emailVerified ? "verifiedBadge" : "unverifiedMark"
                anchors.verticalCenter: parent.verticalCenter
                name: root.summary.emailVerified ? "verified" : "error_outline"
                size: 16
                color: root.summary.emailVerified ? AppTheme.colors.accentText : AppTheme.colors.warning
                Accessible.ignored: false
                Accessible.role: Accessible.Graphic
                Accessible.name: root.summary.emailVerified ? "Verified" : "Not verified"
            }
        }
        BrandChip {
            objectName: "sinceChip"
            visible: root.summary.sinceText.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            tone: "neutral"
            icon: "calendar_today"
            label: root.summary.sinceText
            Accessible.role: Accessible.StaticText
            Accessible.name: root.summary.sinceText
        }
    }
}
