import QtQuick
import QtQuick.Templates as T
import Tessaro.Theme

// A modal sheet along the bottom edge with rounded top corners. Neither a click outside
// nor a drag dismisses it: it closes when its content calls close(), or on Escape so that
// the keyboard can always leave it (its content takes that as declining). Screen readers
// meet it as a dialog named by `title` (not drawn; the content shows its own heading).
T.Dialog {
    id: root

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : implicitWidth
    // Bound, not left to the popup: it takes its implicit height once, before the content
    // has laid out its text, and keeps that.
    height: Math.min(implicitHeight, parent ? parent.height : implicitHeight)
    padding: 24
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding

    T.Overlay.modal: Rectangle { objectName: "sheetDimmer"; color: AppTheme.withOpacity("black", 0.6) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.duration(200); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.duration(150); easing.type: Easing.OutCubic }
    }

    // The rounded box reaches below the bottom edge, so only the top corners show round.
    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + 24
            radius: 24
            color: AppTheme.colors.surface
            border.width: 1
            border.color: AppTheme.colors.border
        }
    }
}
