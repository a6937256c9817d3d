import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.App

// Mirrors the router's page stack. New pages slide in from the right while the page below
// moves left by a third; popping plays it backwards. 300 ms, linear.
StackView {
    id: view

    RoutePages { id: routePages }

    function pageComponent(page) {
        if (page.name === "error")
            return routePages.error
        if (page.inShell)
            return routePages.shell
        return routePages.screenFor(page.name)
    }
    function pageProperties(page) {
        if (page.name === "error")
            return { location: page.location, error: page.error, objectName: "page:error" }
        if (page.inShell)
            return { location: page.path, screen: routePages.screenFor(page.name), objectName: "page:shell" }
        return { location: page.location, objectName: "page:" + page.name }
    }
    // StackView takes several pages as one list of component, properties, component, ...
    function pageItems(first, last) {
        const items = []
        for (let row = first; row <= last; ++row) {
            const page = Router.pages.get(row)
            items.push(pageComponent(page), pageProperties(page))
        }
        return items
    }

    // Pages arrive on top, or in front of the pages they replace (which the model removes
    // right after).
    Connections {
        target: Router.pages
        function onRowsInserted(parent, first, last) {
            if (first < view.depth)
                view.replace(view.get(first), view.pageItems(first, last))
            else
                view.push(view.pageItems(first, last))
        }
        function onRowsRemoved(parent, first, last) {
            if (view.depth > Router.pages.count)
                view.pop(view.get(Router.pages.count - 1))
        }
        // The shell keeps its page; only its content follows the location.
        function onDataChanged(topLeft, bottomRight) {
            for (let row = topLeft.row; row <= bottomRight.row; ++row) {
                const page = Router.pages.get(row)
                const item = view.get(row, StackView.DontLoad)
                if (item && page.inShell) {
                    item.location = page.path
                    item.screen = routePages.screenFor(page.name)
                }
            }
        }
    }
    Component.onCompleted: view.push(pageItems(0, Router.pages.count - 1))

    readonly property int duration: Motion.duration(300)
    pushEnter: Transition {
        XAnimator { from: view.width; to: 0; duration: view.duration; easing.type: Easing.Linear }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: -view.width / 3; duration: view.duration; easing.type: Easing.Linear }
    }
    popEnter: Transition {
        XAnimator { from: -view.width / 3; to: 0; duration: view.duration; easing.type: Easing.Linear }
    }
    popExit: Transition {
        XAnimator { from: 0; to: view.width; duration: view.duration; easing.type: Easing.Linear }
    }
    replaceEnter: Transition {
        XAnimator { from: view.width; to: 0; duration: view.duration; easing.type: Easing.Linear }
    }
    replaceExit: Transition {
        XAnimator { from: 0; to: -view.width / 3; duration: view.duration; easing.type: Easing.Linear }
    }
}
