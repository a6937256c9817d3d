import QtQuick
import QtTest
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App
import Tessaro.Shell

Item {
    id: scene
    width: 1040
    height: 662

    Component {
        id: shell
        BottomNavigationPage { anchors.fill: parent }
    }
    Component {
        id: wide
        WideConstrainedBody { Rectangle { anchors.fill: parent } }
    }
    Component {
        id: router
        RouterView { anchors.fill: parent }
    }
    Component {
        id: card
        GlassCard { width: 200; height: 120 }
    }

    TestCase {
        name: "Shell"
        when: windowShown

        function test_selection_by_location_data() {
            return [
                { tag: "home", location: "/home", selected: "navVpn" },
                { tag: "speed", location: "/speed-test", selected: "navSpeed" },
                { tag: "network", location: "/network-info", selected: "navNetwork" },
                { tag: "other", location: "/profile", selected: "" }
            ]
        }
        function test_selection_by_location(data) {
            const page = createTemporaryObject(shell, scene, { location: data.location })
            for (const name of ["navVpn", "navSpeed", "navNetwork", "navTheme", "navSettings"]) {
                const item = findChild(page, name)
                verify(item !== null, name)
                compare(item.selected, name === data.selected, name)
            }
        }

        function test_theme_item_names_the_next_mode() {
            const page = createTemporaryObject(shell, scene, { location: "/home" })
            const item = findChild(page, "navTheme")
            AppState.themeCubit.setDark()
            compare(item.label, "Light")
            compare(item.iconName, "light_mode")
            mouseClick(item)
            compare(AppState.themeCubit.mode, ThemeMode.Light)
            compare(item.label, "Dark")
            compare(item.iconName, "dark_mode")
            AppState.themeCubit.setDark()
        }

        function test_version_label() {
            const page = createTemporaryObject(shell, scene, { location: "/home" })
            const label = findChild(page, "versionLabel")
            verify(label.text.startsWith("v"))
            verify(label.text.length > 1)
        }

        function test_wide_body_data() {
            return [{ tag: "599", width: 599, child: 599 }, { tag: "600", width: 600, child: 560 }, { tag: "900", width: 900, child: 560 }]
        }
        function test_wide_body(data) {
            const body = createTemporaryObject(wide, scene, { width: data.width, height: 300 })
            const column = findChild(body, "wideColumn")
            compare(column.width, data.child)
            compare(column.x, (data.width - data.child) / 2)
        }

        function test_glass_card_hover() {
            const plain = createTemporaryObject(card, scene, { x: 20, y: 20 })
            mouseMove(plain, 100, 60)
            wait(50)
            compare(plain.highlight, false)
            const pressable = createTemporaryObject(card, scene, { x: 300, y: 20, interactive: true })
            mouseMove(pressable, 100, 60)
            tryCompare(pressable, "highlight", true)
            compare(pressable.decoration.borderColor, AppTheme.colors.accentLine)
        }

        // A stack that shares nothing with the one shown replaces it whole.
        function test_router_view_replaces_the_stack() {
            Router.go("/login")
            Router.push("/register")
            const view = createTemporaryObject(router, scene)
            compare(view.depth, 2)
            Router.go("/register")
            compare(view.depth, 1)
            compare(view.currentItem.objectName, "page:register")
            Router.go("/login")
        }
    }
}
