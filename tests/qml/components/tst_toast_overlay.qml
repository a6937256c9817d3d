import QtQuick
import QtTest
import Tessaro.App
import Tessaro.Shell

Item {
    id: scene
    width: 800
    height: 400

    Component {
        id: overlay
        ToastOverlay {}
    }
    TextMetrics { id: metrics }

    TestCase {
        name: "ToastOverlay"
        when: windowShown

        // What a server sends is shown character for character: markup is neither
        // rendered nor followed (an <img> would be fetched).
        function test_markup_is_shown_as_written_data() {
            return [
                { tag: "title", item: "toastTitle", title: "<b>x</b>", text: "plain" },
                { tag: "text", item: "toastText", title: "Error", text: "<b>x</b><img src=\"p.png\">" },
                { tag: "entity", item: "toastText", title: "Error", text: "a &amp; <i>b</i>" }
            ]
        }
        function test_markup_is_shown_as_written(data) {
            const host = createTemporaryObject(overlay, scene)
            ToastNotifications.error(data.text, data.title)
            const label = findChild(host, data.item)
            verify(label !== null)
            const written = data.item === "toastTitle" ? data.title : data.text
            compare(label.text, written)
            metrics.font = label.font
            metrics.text = written
            // Rendered as markup the line would be a few glyphs (and a picture) wide.
            fuzzyCompare(label.contentWidth, metrics.advanceWidth, 1)
            compare(label.lineCount, 1)
        }
    }
}
