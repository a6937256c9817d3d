import QtQuick
import QtTest
import Tessaro.Controls

// The buttons of the shell and the shared dialogs: keyboard use, accessible names.
Item {
    id: scene
    width: 600
    height: 500

    Component { id: sideNavItem; SideNavItem { iconName: "shield"; label: "VPN" } }
    Component { id: windowButton; WindowButton { iconName: "remove"; label: "Minimize" } }
    Component { id: textButton; TextButton { label: "Cancel" } }
    Component { id: iconButton; IconButton { iconName: "visibility"; label: "Show password" } }
    Component {
        id: row
        Row {
            property alias before: before
            TextButton { id: before; label: "Before" }
        }
    }
    Component {
        id: dialog
        ConfirmDialog { title: "Sign out"; message: "You'll need to sign in again on this device."; confirmLabel: "Sign out" }
    }
    Component {
        id: sheet
        BottomSheet {
            title: "Before you connect"
            Column {
                TextButton { objectName: "sheetAgree"; label: "Agree" }
            }
        }
    }
    SignalSpy { id: clicks; signalName: "clicked" }
    SignalSpy { id: answers; signalName: "finished" }

    TestCase {
        name: "Controls"
        when: windowShown

        function controls_data() {
            return [
                { tag: "side nav item", component: sideNavItem, name: "VPN" },
                { tag: "window button", component: windowButton, name: "Minimize" },
                { tag: "text button", component: textButton, name: "Cancel" },
                { tag: "icon button", component: iconButton, name: "Show password" }
            ]
        }

        function test_tab_then_keys_activate_data() { return controls_data() }
        function test_tab_then_keys_activate(data) {
            const holder = createTemporaryObject(row, scene, { x: 10, y: 10 })
            const control = createTemporaryObject(data.component, holder)
            clicks.clear()
            clicks.target = control
            holder.before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            compare(control.activeFocus, true)
            compare(control.visualFocus, true)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(clicks.count, 3)
        }

        function test_accessible_button_data() { return controls_data() }
        function test_accessible_button(data) {
            const control = createTemporaryObject(data.component, scene)
            compare(control.Accessible.role, Accessible.Button)
            compare(control.Accessible.name, data.name)
        }

        function test_hover_and_press_come_from_the_template() {
            const control = createTemporaryObject(sideNavItem, scene, { x: 20, y: 20 })
            mouseMove(control, control.width / 2, control.height / 2)
            tryCompare(control, "hovered", true)
            mousePress(control, control.width / 2, control.height / 2)
            compare(control.pressed, true)
            mouseRelease(control, control.width / 2, control.height / 2)
            compare(control.pressed, false)
        }

        function test_selected_side_nav_item_is_announced_checked() {
            const control = createTemporaryObject(sideNavItem, scene, { selected: true })
            compare(control.Accessible.checked, true)
            control.selected = false
            compare(control.Accessible.checked, false)
        }

        function test_dialog_answers_data() {
            return [
                { tag: "confirm", button: "dialogConfirm", answer: true },
                { tag: "cancel", button: "dialogCancel", answer: false }
            ]
        }
        function test_dialog_answers(data) {
            const d = createTemporaryObject(dialog, scene)
            answers.clear()
            answers.target = d
            d.open()
            tryCompare(d, "opened", true)
            mouseClick(findChild(d.footer, data.button))
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], data.answer)
        }

        function test_dialog_escape_answers_no() {
            const d = createTemporaryObject(dialog, scene)
            answers.clear()
            answers.target = d
            d.open()
            tryCompare(d, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], false)
        }

        function test_outside_click_does_not_dismiss_data() {
            return [{ tag: "dialog", component: dialog }, { tag: "sheet", component: sheet }]
        }
        function test_outside_click_does_not_dismiss(data) {
            const popup = createTemporaryObject(data.component, scene)
            popup.open()
            tryCompare(popup, "opened", true)
            mouseClick(scene, 5, 5)
            mousePress(scene, 5, 5)
            mouseMove(scene, 5, 300)
            mouseRelease(scene, 5, 300)
            compare(popup.visible, true, "still open after outside click and drag")
        }

        function test_sheet_sits_on_the_bottom_edge() {
            const popup = createTemporaryObject(sheet, scene)
            popup.open()
            tryCompare(popup, "opened", true)
            compare(popup.y + popup.height, scene.height)
            compare(popup.width, scene.width)
            popup.close()
            tryCompare(popup, "visible", false)
        }
    }
}
