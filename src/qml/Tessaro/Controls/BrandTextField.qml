pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tessaro.Theme

// The branded text field: a label that floats up once the field has focus or text, an
// optional leading icon, an error line under the box, an obscured mode with a reveal
// button, a maximum length, an input filter (`validator`) and `submitted` on Return.
FocusScope {
    id: root
    property string label
    property string placeholder
    property string leadingIcon
    property string errorText
    property bool obscured: false
    property bool revealed: false
    property alias text: field.text
    property alias maximumLength: field.maximumLength
    property alias validator: field.validator
    property alias inputMethodHints: field.inputMethodHints
    readonly property alias input: field
    readonly property bool hasError: errorText.length > 0
    readonly property bool floated: field.activeFocus || field.text.length > 0
    signal submitted(string text)

    implicitWidth: 320
    implicitHeight: column.implicitHeight
    opacity: enabled ? 1 : 0.55

    Column {
        id: column
        width: parent.width
        spacing: 6

        Rectangle {
            id: box
            width: parent.width
            height: 56
            radius: 14
            color: AppTheme.colors.surface
            border.width: field.activeFocus ? 1.5 : 1
            border.color: !root.enabled ? AppTheme.colors.border
                        : root.hasError ? AppTheme.colors.danger
                        : field.activeFocus ? AppTheme.colors.accentText : AppTheme.colors.borderStrong

            MaterialIcon {
                id: leading
                visible: root.leadingIcon.length > 0
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                name: root.leadingIcon
                size: 20
                color: AppTheme.colors.textMuted
            }
            StyledText {
                id: labelText
                objectName: "fieldLabel"
                x: field.x
                y: root.floated ? 8 : (box.height - height) / 2
                width: field.width
                elide: Text.ElideRight
                textStyle: root.floated ? AppTheme.styles.labelMedium : AppTheme.styles.bodyMedium
                color: !root.floated ? AppTheme.colors.textMuted
                     : root.hasError ? AppTheme.colors.danger : AppTheme.colors.accentText
                text: root.label
                // The field itself carries the label as its name; Qt 6.4 reports no name
                // (nor description) for a password field, so there the label stays a
                // text of its own, read just before the field.
                Accessible.ignored: !root.obscured
                Behavior on y { NumberAnimation { duration: Motion.duration(150); easing.type: Easing.OutCubic } }
            }
            StyledText {
                objectName: "fieldPlaceholder"
                x: field.x
                y: field.y + field.topPadding
                width: field.width
                visible: root.floated && field.text.length === 0 && root.placeholder.length > 0
                elide: Text.ElideRight
                textStyle: AppTheme.styles.bodyMedium
                color: AppTheme.colors.textMuted
                text: root.placeholder
                Accessible.ignored: true
            }
            T.TextField {
                id: field
                objectName: "fieldInput"
                focus: true
                x: leading.visible ? leading.x + leading.width + 12 : 16
                y: 22
                width: (reveal.visible ? reveal.x - 4 : box.width - 16) - x
                height: 28
                padding: 0
                topPadding: 3
                echoMode: root.obscured && !root.revealed ? TextInput.Password : TextInput.Normal
                font: AppTheme.styles.bodyLarge.font
                color: AppTheme.colors.textPrimary
                selectionColor: AppTheme.withOpacity(AppTheme.colors.accent, 0.35)
                selectedTextColor: AppTheme.colors.textPrimary
                verticalAlignment: TextInput.AlignVCenter
                selectByMouse: true
                Accessible.name: root.label
                Accessible.description: root.errorText
                cursorDelegate: Rectangle {
                    width: 2
                    color: AppTheme.colors.accent
                    visible: field.cursorVisible
                }
                onAccepted: root.submitted(text)
            }
            IconButton {
                id: reveal
                objectName: "revealButton"
                visible: root.obscured
                // Keyboard users reach it with Tab; a click leaves the focus in the field.
                focusPolicy: Qt.TabFocus
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                iconName: root.revealed ? "visibility_off" : "visibility"
                iconSize: 20
                color: AppTheme.colors.textMuted
                label: root.revealed ? "Hide password" : "Show password"
                onClicked: root.revealed = !root.revealed
            }
            MouseArea {
                // A press anywhere in the box (outside the text) puts the cursor in the field.
                anchors.fill: parent
                z: -1
                onPressed: field.forceActiveFocus()
            }
        }
        StyledText {
            objectName: "fieldError"
            x: 16
            width: parent.width - 32
            visible: root.hasError
            textStyle: AppTheme.styles.bodySmall
            color: AppTheme.colors.danger
            text: root.errorText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: root.errorText
        }
    }
}
