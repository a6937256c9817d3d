import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// A section title of the locations panel, in the eyebrow style.
StyledText {
    property string title

    textStyle: AppTheme.styles.eyebrow
    text: title.toUpperCase()
    horizontalAlignment: Text.AlignLeft
    Accessible.role: Accessible.Heading
    Accessible.name: title
}
