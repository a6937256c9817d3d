import QtQuick
import QtQuick.Templates as T

// What the app's plain buttons share: Tab focus, Space (from the template) and Return to
// press, the pointing hand while it can be pressed, and `label` as the name a screen
// reader announces (also for buttons that show only an icon).
T.AbstractButton {
    id: root
    property string label

    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: label

    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    HoverHandler { cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
