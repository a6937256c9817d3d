pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The toast host: notices at the top centre, above every screen, each with a close button
// while hovered. The list closes each toast after its time.
Item {
    id: root
    anchors.fill: parent
    z: 1000

    readonly property ToastListModel toasts: AppState.createToastList(root)

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 50
        spacing: 10
        Repeater {
            model: root.toasts
            delegate: Item {
                id: toast
                objectName: "toast"
                required property int index
                required property string icon
                required property string title
                required property string text
                required property string iconRole
                width: 380
                height: card.height

                DecorationPainter {
                    x: -70; y: -70
                    width: parent.width + 140
                    height: parent.height + 140
                    margin: 70
                    decoration: AppTheme.toastDecoration()
                }
                Item {
                    id: card
                    width: parent.width
                    height: Math.max(56, content.implicitHeight + 28)
                    Row {
                        id: content
                        x: 16
                        y: 14
                        spacing: 12
                        MaterialIcon {
                            name: toast.icon
                            size: 22
                            color: AppTheme.colors[toast.iconRole] !== undefined ? AppTheme.colors[toast.iconRole]
                                                                                 : AppTheme.colors.danger
                        }
                        Column {
                            width: card.width - 16 - 22 - 12 - 40
                            spacing: 2
                            // Titles and texts often carry the server's own words: shown as
                            // written, never read as markup (which could also fetch images).
                            Text {
                                objectName: "toastTitle"
                                width: parent.width
                                text: toast.title
                                textFormat: Text.PlainText
                                font.family: AppFonts.display
                                font.pixelSize: 15
                                font.weight: 700
                                color: AppTheme.colors.textPrimary
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "toastText"
                                width: parent.width
                                visible: toast.text !== ""
                                text: toast.text
                                textFormat: Text.PlainText
                                font.family: AppFonts.body
                                font.pixelSize: 13
                                lineHeightMode: Text.ProportionalHeight
                                lineHeight: 1.45
                                color: AppTheme.colors.textSecondary
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                    MaterialIcon {
                        objectName: "toastClose"
                        visible: hover.containsMouse || closeMouse.containsMouse
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.top: parent.top
                        anchors.topMargin: 12
                        name: "close"
                        size: 18
                        color: AppTheme.colors.textSecondary
                        MouseArea {
                            id: closeMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.toasts.close(toast.index)
                        }
                    }
                }
            }
        }
    }
}
