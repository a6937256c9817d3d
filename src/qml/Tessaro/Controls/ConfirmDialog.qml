import QtQuick
import QtQuick.Templates as T
import Tessaro.Theme

// A modal question with "Cancel" and a confirm action in the danger colour. It answers
// once per opening through `finished`: true only for the confirm action; Escape and
// Cancel answer false. A click outside does not close it. Screen readers meet it as a
// dialog named by its title.
T.Dialog {
    id: root
    property string message
    property string confirmLabel: "OK"
    property string cancelLabel: "Cancel"
    property bool confirmed: false
    signal finished(bool confirmed)

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    width: Math.min(420, parent ? parent.width - 48 : 420)
    padding: 24
    topPadding: 8
    implicitHeight: implicitHeaderHeight + implicitContentHeight + topPadding + bottomPadding + implicitFooterHeight

    // The control that had the keyboard when it opened; it has it again once closed (the
    // popup alone hands the focus to the window, so Tab would start over).
    property Item returnFocusTo: null

    onAboutToShow: {
        confirmed = false
        returnFocusTo = parent ? parent.Window.activeFocusItem : null
    }
    onOpened: cancelButton.forceActiveFocus()
    onClosed: {
        if (returnFocusTo)
            returnFocusTo.forceActiveFocus()
        returnFocusTo = null
        finished(confirmed)
    }

    T.Overlay.modal: Rectangle { color: AppTheme.withOpacity("black", 0.6) }

    background: Rectangle {
        radius: 20
        color: AppTheme.dark ? AppTheme.colors.surfaceRaised : AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.border
    }
    header: Item {
        implicitHeight: titleText.implicitHeight + 24
        StyledText {
            id: titleText
            objectName: "dialogTitle"
            x: 24
            y: 24
            width: parent.width - 48
            textStyle: AppTheme.styles.titleLarge
            text: root.title
            wrapMode: Text.WordWrap
        }
    }
    contentItem: StyledText {
        objectName: "dialogMessage"
        textStyle: AppTheme.styles.bodyMedium
        text: root.message
        wrapMode: Text.WordWrap
    }
    footer: Item {
        implicitHeight: actions.implicitHeight + 20
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            spacing: 4
            TextButton {
                id: cancelButton
                objectName: "dialogCancel"
                label: root.cancelLabel
                onClicked: root.close()
            }
            TextButton {
                objectName: "dialogConfirm"
                label: root.confirmLabel
                color: AppTheme.colors.danger
                onClicked: {
                    root.confirmed = true
                    root.close()
                }
            }
        }
    }
}
