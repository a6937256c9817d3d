import QtQuick
import Tessaro.Theme

Item {
    anchors.fill: parent
    BrandSpinner {
        anchors.centerIn: parent
        size: 34
        color: AppTheme.colors.accent
    }
}
