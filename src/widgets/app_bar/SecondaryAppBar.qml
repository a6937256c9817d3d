import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Top bar with a centred title and a round back button.
Item {
    id: root
    property string title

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
    Rectangle {
        id: back
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 20
        color: AppTheme.dark ? AppTheme.colors.surfaceRaised : AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.border
        Accessible.role: Accessible.Button
        Accessible.name: "Back"
        Accessible.onPressAction: Router.pop()

        Glyph {
            anchors.centerIn: parent
            kind: Glyph.ArrowRight
            size: 15
            width: 15
            height: 15
            quarterTurns: 2
            color: AppTheme.colors.textPrimary
        }
        MouseArea {
            id: backMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: Router.pop()
        }
        ToolTip {
            visible: backMouse.containsMouse
            text: "Back"
            delay: 500
        }
    }
}
