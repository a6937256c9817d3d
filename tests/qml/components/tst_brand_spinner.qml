import QtQuick
import QtTest
import Tessaro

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
    }
}
