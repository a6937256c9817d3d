pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tessaro.Theme
import Tessaro.Controls

// The large round connect button: orbit rings with drifting dots, the globe disc, a
// breathing halo and the pressable core with the power glyph, or a spinner while busy.
// `tapEnabled` false makes it inert; `showcase` is the decorative emblem (connected look,
// animated, no input, hidden from screen readers). The slow motion steps a dozen times a
// second and stops with the window or under reduced motion.
T.AbstractButton {
    id: root
    property bool connected: false
    property bool busy: false
    property bool showcase: false
    property bool tapEnabled: true
    property real size: 320
    signal tapped()

    readonly property bool alive: connected || busy || showcase
    readonly property bool canTap: tapEnabled && !busy && !showcase
    readonly property real coreSize: 0.4 * size
    readonly property real discSize: 0.56 * size
    readonly property bool focusShown: visualFocus && !showcase
    readonly property alias look: appearance

    // Connectedness and highlight, eased towards their targets.
    property real connectedness: connected || showcase ? 1 : 0
    property real highlight: (hovered || focusShown) && canTap ? 1 : 0
    Behavior on connectedness { NumberAnimation { duration: Motion.duration(420); easing.type: Easing.OutCubic } }
    Behavior on highlight { NumberAnimation { duration: Motion.duration(180); easing.type: Easing.OutCubic } }

    implicitWidth: size
    implicitHeight: size
    enabled: !showcase
    hoverEnabled: !showcase
    focusPolicy: showcase ? Qt.NoFocus : Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: connected ? "Disconnect" : "Connect"
    Accessible.ignored: showcase
    Accessible.onPressAction: if (root.canTap) root.tapped()

    // Space comes from the template (onClicked); Return and Enter activate too.
    onClicked: if (canTap) tapped()
    Keys.onReturnPressed: if (root.canTap) root.tapped()
    Keys.onEnterPressed: if (root.canTap) root.tapped()

    HoverHandler {
        enabled: !root.showcase
        cursorShape: root.canTap ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    OrbitMotion {
        id: motion
        objectName: "orbitMotion"
        allowed: root.visible && Motion.active
        alive: root.alive
        busy: root.busy
    }
    OrbitLook {
        id: appearance
        colors: AppTheme.colors
        connectedness: root.connectedness
        highlight: root.highlight
        busy: root.busy
        focused: root.focusShown
        pressed: root.pressed && root.canTap
    }

    OrbitLayer {
        objectName: "orbitLayer"
        anchors.centerIn: parent
        width: root.size
        height: root.size
        spin: motion.spin
        glow: appearance.glow
        dotAlpha: appearance.intensity

        // Two rings expand from 40 % to the rim half a period apart, fading as they grow;
        // below the dots, above the static rings.
        Repeater {
            model: root.alive ? 2 : 0
            Rectangle {
                required property int index
                readonly property real phase: (motion.ping + index * 0.5) % 1
                z: -1
                anchors.centerIn: parent
                width: Math.round((0.4 + 0.6 * phase) * root.size)
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: AppTheme.colors.accent
                opacity: (1 - phase) * 0.55
            }
        }
    }

    Rectangle {
        id: disc
        anchors.centerIn: parent
        width: root.discSize
        height: width
        radius: width / 2
        color: AppTheme.colors.surface
        border.width: 1
        border.color: appearance.discBorder

        BrandGlobe {
            anchors.fill: parent
            anchors.margins: 0.08 * root.discSize
            opacity: appearance.globeOpacity
        }
    }

    HaloPainter {
        objectName: "halo"
        visible: root.alive
        anchors.centerIn: parent
        width: 1.7 * root.coreSize
        height: width
        color: AppTheme.colors.accent
        // Painted once at its widest; it grows from the core's size while fading out.
        scale: (1 + 0.7 * motion.halo) / 1.7
        opacity: (1 - motion.halo) * 0.45
    }

    Item {
        id: core
        objectName: "core"
        anchors.centerIn: parent
        width: root.coreSize + 12
        height: width
        scale: appearance.coreScale

        HaloPainter {
            // The soft accent shadow of the connected core.
            readonly property real spread: 0.05 * root.coreSize
            readonly property real blur: 0.5 * root.coreSize
            visible: root.connectedness > 0
            anchors.centerIn: parent
            width: core.width + 2 * (spread + blur)
            height: width
            color: AppTheme.colors.accentGlow
            fade: Math.min(1, 4 * blur / width)
            opacity: root.connectedness
        }
        Rectangle {
            objectName: "coreRing"
            anchors.fill: parent
            radius: width / 2
            color: AppTheme.colors.surfaceHigh
            border.width: appearance.ringWidth
            border.color: appearance.ringColor
        }
        Rectangle {
            anchors.centerIn: parent
            width: root.coreSize
            height: width
            radius: width / 2
            gradient: Gradient {
                GradientStop { position: 0; color: appearance.coreTop }
                GradientStop { position: 1; color: appearance.coreBottom }
            }
        }
        Glyph {
            visible: !root.busy
            anchors.centerIn: parent
            kind: Glyph.Power
            size: 0.42 * root.coreSize
            width: size
            height: size
            color: appearance.glyphColor
        }
        BrandSpinner {
            objectName: "coreSpinner"
            visible: root.busy
            anchors.centerIn: parent
            size: 0.42 * root.coreSize
            color: appearance.glyphColor
        }
    }
}
