import QtQuick
import QtTest
import Tessaro.Theme
import Tessaro.Controls

Item {
    id: scene
    width: 400
    height: 300

    Component {
        id: pill
        PillButton { label: "Continue" }
    }
    Component {
        id: pair
        Column {
            property alias first: first
            property alias second: second
            PillButton { id: first; label: "First" }
            PillButton { id: second; label: "Second" }
        }
    }
    SignalSpy { id: clicks; signalName: "clicked" }

    TestCase {
        name: "PillButton"
        when: windowShown

        function make(props) {
            const b = createTemporaryObject(pill, scene, props)
            clicks.clear()
            clicks.target = b
            return b
        }

        function test_tap_and_press() {
            const b = make({ x: 20, y: 20 })
            mousePress(b, b.width / 2, b.height / 2)
            compare(b.pressed, true)
            mouseRelease(b, b.width / 2, b.height / 2)
            compare(b.pressed, false)
            compare(clicks.count, 1)
        }

        function test_hover_secondary_border_and_badge() {
            const b = make({ x: 20, y: 20, variant: PillVariant.Secondary, size: PillSize.Md, ring: false })
            compare(b.look.border, AppTheme.colors.borderStrong)
            mouseMove(b, b.width / 2, b.height / 2)
            tryCompare(b, "hovered", true)
            compare(b.hot, true)
            compare(Qt.colorEqual(b.look.border, AppTheme.withOpacity(AppTheme.colors.accent, 0.6)), true)
        }

        function test_keyboard_activation_data() {
            return [{ tag: "return", key: Qt.Key_Return }, { tag: "enter", key: Qt.Key_Enter }, { tag: "space", key: Qt.Key_Space }]
        }
        function test_keyboard_activation(data) {
            const b = make({ x: 20, y: 20 })
            b.forceActiveFocus()
            compare(b.activeFocus, true)
            keyClick(data.key)
            compare(clicks.count, 1)
        }

        function test_tab_moves_focus_between_buttons() {
            const column = createTemporaryObject(pair, scene)
            column.first.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            compare(column.second.activeFocus, true)
            compare(column.second.visualFocus, true)
            keyClick(Qt.Key_Backtab)
            compare(column.first.activeFocus, true)
        }

        function test_accessible_button_named_by_its_label() {
            const b = make({ label: "Sign in" })
            compare(b.Accessible.role, Accessible.Button)
            compare(b.Accessible.name, "Sign in")
        }

        function test_disabled_look() {
            const b = make({ x: 20, y: 20, enabled: false })
            mouseClick(b, b.width / 2, b.height / 2)
            compare(clicks.count, 0)
            compare(b.hot, false)
            verify(!b.interactive)
            compare(findChild(b, "pillContent").opacity, 0.55)
        }

        function test_loading_ignores_taps() {
            const b = make({ x: 20, y: 20, loading: true })
            compare(findChild(b, "pillContent").visible, false)
            compare(findChild(b, "pillSpinner").visible, true)
            compare(findChild(b, "pillSpinner").opacity, 1)
            mouseClick(b, b.width / 2, b.height / 2)
            compare(clicks.count, 0)
            b.forceActiveFocus()
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Space)
            compare(clicks.count, 0)
        }

        function test_ring_rule_data() {
            return [
                { tag: "lg unset", size: PillSize.Lg, ring: undefined, has: true },
                { tag: "lg false", size: PillSize.Lg, ring: false, has: false },
                { tag: "md unset", size: PillSize.Md, ring: undefined, has: false },
                { tag: "md true", size: PillSize.Md, ring: true, has: true }
            ]
        }
        function test_ring_rule(data) {
            const props = { size: data.size }
            if (data.ring !== undefined)
                props.ring = data.ring
            const b = make(props)
            compare(b.hasRing, data.has)
            compare(b.implicitHeight, b.metrics.height + (data.has ? 10 : 0))
        }
    }
}
