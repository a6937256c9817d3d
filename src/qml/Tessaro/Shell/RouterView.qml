import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.App

// Mirrors the router's page stack. New pages slide in from the right while the page below
// moves left by a third; popping plays it backwards. 300 ms, linear.
StackView {
    id: view

    RoutePages { id: routePages }

    property var shown: []   // keys of the pages on the stack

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
    function sync() {
        const pages = Router.pages
        const keys = []
        for (const page of pages)
            keys.push(page.key)
        let common = 0
        while (common < keys.length && common < shown.length && keys[common] === shown[common])
            ++common
        // The shell keeps its page; only its content follows the location.
        for (let i = 0; i < common; ++i) {
            const item = view.get(i, StackView.DontLoad)
            if (item && pages[i].inShell) {
                item.location = pages[i].path
                item.screen = routePages.screenFor(pages[i].name)
            }
        }
        if (common === keys.length && common < shown.length) {
            view.pop(view.get(common - 1))
        } else if (common === shown.length && keys.length === common + 1) {
            view.push(pageComponent(pages[common]), pageProperties(pages[common]))
        } else if (common < keys.length) {
            // StackView takes several pages as one list of component, properties, component, ...
            const items = []
            for (let i = common; i < pages.length; ++i)
                items.push(pageComponent(pages[i]), pageProperties(pages[i]))
            if (common < view.depth)
                view.replace(view.get(common), items)
            else
                view.push(items)
        }
        shown = keys
    }

    Connections {
        target: Router
        function onChanged() { view.sync() }
    }
    Component.onCompleted: sync()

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
