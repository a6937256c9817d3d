import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// A section's name over its tiles, upper-cased, with more room above than below.
Item {
    id: root
    property string text

    width: parent ? parent.width : implicitWidth
    implicitHeight: label.implicitHeight + 28 + 10
    StyledText {
        id: label
        x: 4
        y: 28
        textStyle: AppTheme.styles.eyebrow
        color: AppTheme.colors.textSecondary
        text: root.text.toUpperCase()
    }
}
