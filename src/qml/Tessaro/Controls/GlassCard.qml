import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// A glass card; with `interactive` it lifts and lights up under the pointer or focus and
// acts as a button.
Item {
    id: root
    property real padding: 16
    property real radius: 20 * ScreenUtil.radiusScale
    property bool lime: false
    property var fill: undefined
    property bool interactive: false
    default property alias content: inner.data
    signal tapped()

    readonly property bool hovered: mouse.containsMouse
    readonly property bool highlight: lime || (interactive && (hovered || activeFocus))
    // Reading the theme here ties the decoration to a theme switch: the call alone is not
    // re-evaluated when the colours change.
    readonly property var decoration: AppTheme.dark === AppTheme.colors.dark
        ? AppTheme.glassCardDecoration(radius, fill === undefined ? "transparent" : fill,
                                       fill !== undefined, highlight)
        : null

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding
    activeFocusOnTab: interactive
    Accessible.role: interactive ? Accessible.Button : Accessible.Grouping
    Accessible.onPressAction: if (interactive) root.tapped()
    Keys.onReturnPressed: if (interactive) root.tapped()
    Keys.onEnterPressed: if (interactive) root.tapped()
    Keys.onSpacePressed: if (interactive) root.tapped()

    transform: Translate {
        y: root.interactive && root.hovered ? -2 : 0
        Behavior on y { NumberAnimation { duration: Motion.duration(220); easing.type: Easing.OutCubic } }
    }

    DecorationPainter {
        readonly property real reach: root.decoration.shadowExtent
        x: -reach
        y: -reach
        width: root.width + 2 * reach
        height: root.height + 2 * reach
        margin: reach
        decoration: root.decoration
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: root.padding
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.interactive
        hoverEnabled: root.interactive
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }
}
