import QtQuick
import Tessaro

Item {
    anchors.fill: parent
    BrandSpinner {
        anchors.centerIn: parent
        size: 34
        color: AppTheme.colors.accent
    }
}
