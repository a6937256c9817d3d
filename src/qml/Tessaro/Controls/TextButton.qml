import QtQuick
import Tessaro.Theme

// A text-only pill action ("Cancel", "Sign out" in a dialog): accent text by default,
// a soft tint under the pointer and a ring on keyboard focus.
BrandButton {
    id: root
    property color color: AppTheme.colors.accentText

    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.55

    background: Rectangle {
        radius: height / 2
        color: root.pressed ? AppTheme.withOpacity(root.color, 0.14)
             : root.hovered ? AppTheme.withOpacity(root.color, 0.08) : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.colors.accentText
    }
    contentItem: StyledText {
        textStyle: AppTheme.styles.labelLarge
        color: root.color
        text: root.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
