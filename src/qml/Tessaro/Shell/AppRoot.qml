import QtQuick
import Tessaro.Theme

// The root component inside the window: screen scaling, the toast host, and the routed
// screen in the window frame.
Item {
    id: root
    objectName: "appRoot"
    anchors.fill: parent

    onWidthChanged: ScreenUtil.setSize(width, height)
    onHeightChanged: ScreenUtil.setSize(width, height)

    DesktopWindowFrame {
        anchors.fill: parent
        RouterView {
            objectName: "routerView"
            anchors.fill: parent
        }
    }
    ToastOverlay {}
}
