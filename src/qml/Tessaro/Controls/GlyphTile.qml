import QtQuick
import Tessaro.Theme

Rectangle {
    id: root
    property real size: 44
    property bool highlighted: false
    default property alias content: holder.data

    width: size
    height: size
    radius: 12 * size / 44
    color: AppTheme.colors.surfaceHigh
    border.width: 1
    border.color: highlighted ? AppTheme.withOpacity(AppTheme.colors.accent, 0.4) : AppTheme.colors.border
    clip: true

    Item {
        id: holder
        anchors.fill: parent
    }
}
