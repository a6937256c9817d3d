import QtQuick

// A column centred in its space that scrolls once it is taller than the space.
Flickable {
    id: root
    default property alias content: column.data
    property real spacing: 14
    property real margin: 24

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 2 * margin)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    readonly property FocusReveal focusReveal: FocusReveal { flickable: root; content: column }

    Column {
        id: column
        width: root.width
        y: Math.max(root.margin, (root.contentHeight - implicitHeight) / 2)
        spacing: root.spacing
    }
}
