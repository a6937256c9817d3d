import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// A small pill-shaped caption above a headline.
Rectangle {
    id: root
    property string text

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: AppTheme.withOpacity(AppTheme.dark ? AppTheme.colors.surfaceRaised : AppTheme.colors.surface, 0.9)
    border.width: 1
    border.color: AppTheme.colors.border

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Glyph {
            kind: Glyph.Spark
            size: 11
            width: 11
            height: 11
            color: AppTheme.colors.accentText
            anchors.verticalCenter: parent.verticalCenter
        }
        StyledText {
            textStyle: AppTheme.styles.eyebrow
            color: AppTheme.colors.textPrimary
            text: root.text.toUpperCase()
            elide: Text.ElideRight
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
