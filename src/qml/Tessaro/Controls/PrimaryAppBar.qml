import QtQuick
import Tessaro.Theme

// The top bar of a screen: the title centred, optional actions at the end (IconButtons
// as children), no elevation.
Rectangle {
    id: root
    property string title
    default property alias actions: actionRow.data

    implicitHeight: 56
    implicitWidth: 400
    color: AppTheme.colors.background
    Accessible.role: Accessible.ToolBar
    Accessible.name: title

    StyledText {
        objectName: "appBarTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 2 * Math.max(actionRow.width + 16, 64))
        textStyle: AppTheme.styles.appBarTextStyles
        text: root.title
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
