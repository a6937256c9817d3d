import QtQuick
import QtTest
import Tessaro.Theme
import Tessaro.Controls

Item {
    id: scene
    width: 400
    height: 400

    Component {
        id: orbit
        OrbitConnectButton { size: 200 }
    }
    SignalSpy { id: taps; signalName: "tapped" }

    TestCase {
        name: "OrbitConnectButton"
        when: windowShown

        function make(props) {
            const b = createTemporaryObject(orbit, scene, props)
            taps.clear()
            taps.target = b
            return b
        }

        function test_tap_anywhere_in_the_square_data() {
            return [{ tag: "core", x: 100, y: 100 }, { tag: "orbit edge", x: 12, y: 100 }]
        }
        function test_tap_anywhere_in_the_square(data) {
            const b = make({})
            mousePress(b, data.x, data.y)
            compare(b.look.pressed, true)
            mouseRelease(b, data.x, data.y)
            compare(taps.count, 1)
        }

        // Busy, without an action, or as a showcase: presses and keys do nothing.
        function test_inert_data() {
            return [{ tag: "busy", props: { busy: true } }, { tag: "no action", props: { tapEnabled: false } },
                    { tag: "showcase", props: { showcase: true } }]
        }
        function test_inert(data) {
            const b = make(data.props)
            b.forceActiveFocus()
            mouseClick(b, 100, 100)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(taps.count, 0)
            compare(b.highlight, 0)
        }

        function test_keyboard_activation_data() {
            return [{ tag: "return", key: Qt.Key_Return }, { tag: "enter", key: Qt.Key_Enter }, { tag: "space", key: Qt.Key_Space }]
        }
        function test_keyboard_activation(data) {
            const b = make({})
            b.forceActiveFocus(Qt.TabFocusReason)
            compare(b.focusShown, true)
            compare(b.look.ringWidth, 2)
            compare(Qt.colorEqual(b.look.ringColor, AppTheme.colors.accentText), true)
            keyClick(data.key)
            compare(taps.count, 1)
        }

        function test_announced_by_what_a_press_does() {
            const b = make({})
            compare(b.Accessible.role, Accessible.Button)
            compare(b.Accessible.name, "Connect")
            b.connected = true
            compare(b.Accessible.name, "Disconnect")
            b.busy = true
            compare(b.Accessible.name, "Disconnect")
            const s = make({ showcase: true })
            compare(s.Accessible.ignored, true)
        }

        // The clocks run only while the button shows in a shown window with motion allowed;
        // rings and halo only while connected, busy or a showcase.
        function test_motion_follows_the_look() {
            const b = make({})
            const motion = findChild(b, "orbitMotion")
            verify(motion !== null)
            compare(Motion.active, true)
            compare(motion.running, true)
            compare(motion.alive, false)
            compare(motion.stepMs, 100)
            b.busy = true
            compare(motion.alive, true)
            compare(motion.stepMs, 66)
            b.visible = false
            compare(motion.running, false)
            b.visible = true
            b.busy = false
            compare(motion.ping, 0)
            const s = make({ showcase: true })
            compare(findChild(s, "orbitMotion").alive, true)
            tryCompare(s, "connectedness", 1)
        }
    }
}
