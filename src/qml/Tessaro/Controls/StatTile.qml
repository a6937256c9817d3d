import QtQuick
import Tessaro.Theme

GlassTile {
    id: root
    property string label
    property string value
    property string icon

    padding: 0
    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        x: 16
        y: 12
        width: root.width - 32
        spacing: 6
        Row {
            spacing: 8
            width: parent.width
            MaterialIcon { name: root.icon; size: 13; color: AppTheme.colors.accent; anchors.verticalCenter: parent.verticalCenter }
            StyledText {
                textStyle: AppTheme.styles.eyebrow
                text: root.label.toUpperCase()
                width: parent.width - 21
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 5
                elide: Text.ElideNone
                maximumLineCount: 1
            }
        }
        StyledText {
            objectName: "statValue"
            textStyle: AppTheme.styles.mono.withSize(AppTheme.styles.titleMedium.size).withWeight(500)
            text: root.value
            width: parent.width
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: 6
            maximumLineCount: 1
        }
    }
}
