import QtQuick

// Scrolls `flickable` so that the item holding the keyboard focus, when it lies inside
// `content`, is in view with the row around it: Tab may move to a control below the fold.
QtObject {
    id: root
    required property Flickable flickable
    required property Item content
    property real margin: 12

    // Shows the whole row of `content` that holds `item` when it fits, else `item` alone.
    function reveal(item) {
        let row = null
        for (let up = item; up; up = up.parent) {
            if (up.parent === root.content) {
                row = up
                break
            }
        }
        if (!row)
            return
        const view = root.flickable
        const shown = row.height + 2 * root.margin <= view.height ? row : item
        const top = shown.mapToItem(view.contentItem, 0, 0).y
        const bottom = top + shown.height
        if (top - root.margin < view.contentY)
            view.contentY = Math.max(0, top - root.margin)
        else if (bottom + root.margin > view.contentY + view.height)
            view.contentY = Math.min(Math.max(0, view.contentHeight - view.height), bottom + root.margin - view.height)
    }

    readonly property Connections watcher: Connections {
        target: root.flickable.Window.window
        function onActiveFocusItemChanged() {
            const item = root.flickable.Window.activeFocusItem
            if (item)
                root.reveal(item)
        }
    }
}
