import QtQuick
import QtTest
import Tessaro.Theme
import Tessaro.Controls

Item {
    id: scene
    width: 200
    height: 200

    Component {
        id: spinner
        BrandSpinner {}
    }
    Component {
        id: hiddenParent
        Item { visible: false; BrandSpinner { objectName: "inner" } }
    }

    Component {
        id: clipped
        Item {
            width: 100
            height: 100
            clip: true
            property alias inner: inner
            BrandSpinner { id: inner; y: 150 }
        }
    }

    TestCase {
        name: "BrandSpinner"
        when: windowShown

        // The turn runs only while the spinner shows in a shown window with motion allowed.
        function test_turns_only_while_shown() {
            const s = createTemporaryObject(spinner, scene)
            const turn = findChild(s, "spinnerTurn")
            verify(turn !== null)
            compare(Motion.active, true)
            compare(turn.running, true)
            s.visible = false
            compare(turn.running, false)
            s.visible = true
            compare(turn.running, true)
        }

        function test_still_under_a_hidden_parent() {
            const p = createTemporaryObject(hiddenParent, scene)
            const turn = findChild(findChild(p, "inner"), "spinnerTurn")
            verify(turn !== null)
            compare(turn.running, false)
            p.visible = true
            compare(turn.running, true)
        }

        // Scrolled or clipped out of sight, it does not turn, though `visible`.
        function test_still_while_clipped_away() {
            const p = createTemporaryObject(clipped, scene)
            const turn = findChild(p.inner, "spinnerTurn")
            compare(p.inner.visible, true)
            compare(turn.running, false)
            p.inner.y = 10
            compare(turn.running, true)
            p.clip = false
            p.inner.y = 150
            compare(turn.running, true)
        }
    }
}
