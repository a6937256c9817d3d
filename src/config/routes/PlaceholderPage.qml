import QtQuick
import Tessaro

// Stands in for a screen that does not exist yet: a plain page naming its location.
Item {
    id: root
    property string location

    StyledText {
        objectName: "placeholderLocation"
        anchors.centerIn: parent
        textStyle: AppTheme.styles.titleMedium
        text: root.location
    }
}
