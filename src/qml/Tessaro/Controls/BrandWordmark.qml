import QtQuick
import Tessaro.Theme

Row {
    id: root
    property real logoSize: 18
    property real textSize: 12.5
    property real gap: 8
    property bool roundLogo: false

    spacing: gap

    BrandLogo {
        size: root.logoSize
        radius: root.roundLogo ? root.logoSize / 2 : -1
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        text: "Tessaro"
        font.family: AppFonts.display
        font.weight: 700
        font.pointSize: AppTheme.points(root.textSize * ScreenUtil.textScale)
        font.letterSpacing: -0.01 * root.textSize
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1.0
        color: AppTheme.colors.textPrimary
        anchors.verticalCenter: parent.verticalCenter
    }
}
