import QtQuick

// Figures side by side: equal widths, 10 apart, all as tall as the tallest.
Item {
    id: root
    property real spacing: 10

    implicitHeight: {
        let tallest = 0
        for (let i = 0; i < children.length; ++i)
            tallest = Math.max(tallest, children[i].implicitHeight)
        return tallest
    }
    implicitWidth: 300

    function layout() {
        const n = children.length
        if (n === 0)
            return
        const w = (width - spacing * (n - 1)) / n
        for (let i = 0; i < n; ++i) {
            children[i].x = i * (w + spacing)
            children[i].width = w
            children[i].height = height
        }
    }
    onWidthChanged: layout()
    onHeightChanged: layout()
    onChildrenChanged: layout()
    Component.onCompleted: layout()
}
