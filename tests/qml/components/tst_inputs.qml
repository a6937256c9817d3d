import QtQuick
import QtTest
import Tessaro.Theme
import Tessaro.Controls

// The branded text field, the avatar and the skeleton.
Item {
    id: scene
    width: 500
    height: 400

    Component { id: field; BrandTextField { width: 320; label: "Email"; leadingIcon: "mail" } }
    Component { id: avatar; RemoteAvatar { size: 84 } }
    Component { id: skeleton; Skeleton { width: 100; height: 20 } }
    Component {
        id: digits
        BrandTextField {
            width: 320
            label: "Code"
            maximumLength: 6
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        }
    }
    SignalSpy { id: submits; signalName: "submitted" }

    TestCase {
        name: "Inputs"
        when: windowShown

        function typed(f, keys) {
            f.forceActiveFocus()
            keyClick(Qt.Key_End)
            for (const k of keys)
                keyClick(k)
        }

        function test_label_floats_on_focus() {
            const f = createTemporaryObject(field, scene, { x: 10, y: 10 })
            compare(f.floated, false)
            mouseClick(f.input)
            compare(f.input.activeFocus, true)
            compare(f.floated, true)
        }

        function test_maximum_length_and_filter() {
            const f = createTemporaryObject(digits, scene, { x: 10, y: 10 })
            typed(f, "12a3-4 5678")
            compare(f.text, "123456")
        }

        function test_reveal_toggles_obscured_text() {
            const f = createTemporaryObject(field, scene, { x: 10, y: 10, label: "Password", obscured: true })
            typed(f, "secret")
            compare(f.input.echoMode, TextInput.Password)
            const reveal = findChild(f, "revealButton")
            compare(reveal.Accessible.name, "Show password")
            mouseClick(reveal)
            compare(f.input.echoMode, TextInput.Normal)
            compare(reveal.Accessible.name, "Hide password")
            compare(f.input.activeFocus, true, "a click on the reveal button leaves the focus in the field")
            keyClick(Qt.Key_Tab)
            compare(reveal.activeFocus, true)
            keyClick(Qt.Key_Space)
            compare(f.input.echoMode, TextInput.Password)
        }

        function test_return_submits_data() {
            return [{ tag: "return", key: Qt.Key_Return }, { tag: "enter", key: Qt.Key_Enter }]
        }
        function test_return_submits(data) {
            const f = createTemporaryObject(field, scene, { x: 10, y: 10 })
            submits.clear()
            submits.target = f
            typed(f, "a@b.co")
            keyClick(data.key)
            compare(submits.count, 1)
            compare(submits.signalArguments[0][0], "a@b.co")
        }

        function test_error_line() {
            const f = createTemporaryObject(field, scene, { x: 10, y: 10 })
            const error = findChild(f, "fieldError")
            compare(error.visible, false)
            f.errorText = "Enter a valid email"
            compare(error.visible, true)
            compare(error.text, "Enter a valid email")
            compare(f.input.Accessible.description, "Enter a valid email")
            compare(f.input.Accessible.name, "Email")
        }

        function test_avatar_picture_only_over_https_data() {
            return [
                { tag: "http", url: "http://cdn.tessaro.app/a.png", loads: false },
                { tag: "file", url: "file:///etc/hostname", loads: false },
                { tag: "empty", url: "", loads: false },
                { tag: "https", url: "https://cdn.tessaro.invalid/a.png", loads: true }
            ]
        }
        function test_avatar_picture_only_over_https(data) {
            if (!data.loads && data.url !== "")
                ignoreWarning("Avatar: ignored a picture address that is not https")
            const a = createTemporaryObject(avatar, scene, { name: "Ada Lovelace", url: data.url })
            const picture = findChild(a, "avatarPicture")
            compare(picture.url.toString() !== "", data.loads)
            // Until a picture has arrived (here: never) the initials stand in.
            compare(a.showsPicture, false)
            compare(findChild(a, "avatarInitials").visible, true)
            compare(findChild(a, "avatarInitials").text, "AL")
        }

        function test_skeleton_is_still_without_motion() {
            const s = createTemporaryObject(skeleton, scene)
            compare(s.animating, Motion.active)
            s.pulse = false
            compare(s.animating, false)
            compare(s.opacity, 1)
        }
    }
}
