pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tessaro.Theme
import Tessaro.Controls

// The six-digit code box: centred large monospaced digits, nothing else can be typed,
// "done" (Return) submits.
T.TextField {
    id: root
    property string accessibleName: "Verification code"

    implicitWidth: 320
    implicitHeight: 68
    padding: 12
    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    maximumLength: 6
    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
    font: AppTheme.styles.monoDisplay.withSize(28).withLetterSpacing(10).font
    color: AppTheme.colors.textPrimary
    selectionColor: AppTheme.withOpacity(AppTheme.colors.accent, 0.35)
    selectedTextColor: AppTheme.colors.textPrimary
    placeholderText: "······"
    placeholderTextColor: AppTheme.colors.textMuted
    selectByMouse: true
    Accessible.name: accessibleName

    cursorDelegate: Rectangle {
        width: 2
        color: AppTheme.colors.accent
        visible: root.cursorVisible
    }
    background: Rectangle {
        radius: 14
        color: AppTheme.colors.surface
        border.width: root.activeFocus ? 1.5 : 1
        border.color: root.activeFocus ? AppTheme.colors.accentText : AppTheme.colors.borderStrong
    }
    // The template draws no placeholder of its own.
    StyledText {
        anchors.centerIn: parent
        visible: root.text.length === 0
        font: root.font
        color: root.placeholderTextColor
        text: root.placeholderText
        Accessible.ignored: true
    }
}
