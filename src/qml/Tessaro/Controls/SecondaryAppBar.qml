import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.Controls

// Top bar with a centred title and a round back button, which asks its screen to go back.
Item {
    id: root
    property string title
    signal back()

    implicitHeight: 60
    height: 60
    width: parent ? parent.width : 400

    StyledText {
        anchors.centerIn: parent
        textStyle: AppTheme.styles.appBarTextStyles
        text: root.title
        elide: Text.ElideRight
        width: Math.min(implicitWidth, root.width - 2 * 64)
        horizontalAlignment: Text.AlignHCenter
    }
    BrandButton {
        id: back
        objectName: "backButton"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 40
        implicitHeight: 40
        padding: 0
        label: "Back"
        onClicked: root.back()

        background: Rectangle {
            radius: 20
            color: AppTheme.dark ? AppTheme.colors.surfaceRaised : AppTheme.colors.surface
            border.width: back.visualFocus ? 2 : 1
            border.color: back.visualFocus ? AppTheme.colors.accentText : AppTheme.colors.border
        }
        contentItem: Item {
            Glyph {
                anchors.centerIn: parent
                kind: Glyph.ArrowRight
                size: 15
                width: 15
                height: 15
                quarterTurns: 2
                color: AppTheme.colors.textPrimary
            }
        }
        ToolTip {
            visible: back.hovered
            text: "Back"
            delay: 500
        }
    }
}
