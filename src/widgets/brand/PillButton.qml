import QtQuick
import Tessaro

// The pill-shaped button with an optional round badge. `enabled` false (no action) draws it
// at 55 % without hover; `loading` shows a spinner and ignores taps.
Item {
    id: root
    property string label
    property string variant: "primary"     // primary, secondary, outline, danger
    property string size: "md"             // sm, md, lg
    property var badge: null                // icon name, Component, or null for the arrow
    property bool badgeLeading: false
    property bool showBadge: true
    property var ring: undefined            // undefined: a ring exactly for lg
    property bool loading: false
    property bool expand: false
    signal clicked()

    readonly property bool interactive: enabled && !loading
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed && interactive
    readonly property bool hot: hovered && interactive
    readonly property bool hasRing: ring === undefined ? size === "lg" : ring === true

    readonly property var metrics: ({
        sm: { height: 36, gap: 10, font: 13, outer: 16, badgeSide: 4, badge: 28, glyph: 12 },
        md: { height: 44, gap: 12, font: 14, outer: 20, badgeSide: 6, badge: 32, glyph: 14 },
        lg: { height: 52, gap: 12, font: 15, outer: 24, badgeSide: 8, badge: 36, glyph: 15 }
    })[size] || ({ height: 44, gap: 12, font: 14, outer: 20, badgeSide: 6, badge: 32, glyph: 14 })

    readonly property var look: {
        const c = AppTheme.colors
        const white6 = AppTheme.withOpacity("white", 0.06)
        switch (variant) {
        case "secondary":
            return { background: c.dark ? c.surfaceRaised : c.surface, foreground: c.textPrimary,
                     border: hot ? AppTheme.withOpacity(c.accent, 0.6) : c.borderStrong, ring: c.border,
                     badgeBackground: c.accent, badgeForeground: c.onAccent, badgeBorder: null }
        case "outline":
            return { background: "transparent", foreground: c.textPrimary,
                     border: hot ? AppTheme.withOpacity(c.accent, 0.6) : c.borderStrong, ring: "transparent",
                     badgeBackground: "transparent", badgeForeground: hot ? c.accentText : c.textPrimary,
                     badgeBorder: hot ? c.accent : c.borderStrong }
        case "danger":
            return { background: hot ? AppTheme.blend(white6, c.danger) : c.danger, foreground: c.onAccent,
                     border: "transparent", ring: c.borderStrong,
                     badgeBackground: c.onAccent, badgeForeground: c.danger, badgeBorder: null }
        default:
            return { background: hot ? AppTheme.blend(white6, c.accent) : c.accent, foreground: c.onAccent,
                     border: "transparent", ring: c.borderStrong,
                     badgeBackground: c.onAccent, badgeForeground: c.accent, badgeBorder: null }
        }
    }

    readonly property real framePad: hasRing ? 5 : 0
    implicitWidth: pill.implicitWidth + 2 * framePad
    implicitHeight: metrics.height + 2 * framePad

    activeFocusOnTab: interactive
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: if (interactive) root.clicked()
    Keys.onReturnPressed: if (interactive) root.clicked()
    Keys.onEnterPressed: if (interactive) root.clicked()
    Keys.onSpacePressed: if (interactive) root.clicked()

    Rectangle {
        id: ringFrame
        anchors.fill: parent
        visible: root.hasRing
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: root.look.ring
    }

    Rectangle {
        id: pill
        x: root.framePad
        y: root.framePad + (root.pressed ? 1 : 0)
        width: root.width - 2 * root.framePad
        height: root.metrics.height
        radius: height / 2
        color: root.look.background
        border.width: root.activeFocus ? 2 : 1
        border.color: root.activeFocus ? AppTheme.colors.accentText : root.look.border
        readonly property real leftPad: root.showBadge && root.badgeLeading ? root.metrics.badgeSide : root.metrics.outer
        readonly property real rightPad: root.showBadge && !root.badgeLeading ? root.metrics.badgeSide : root.metrics.outer
        implicitWidth: leftPad + content.implicitWidth + rightPad

        Behavior on color { ColorAnimation { duration: Motion.duration(200); easing.type: Easing.OutCubic } }
        Behavior on y { NumberAnimation { duration: Motion.duration(200); easing.type: Easing.OutCubic } }

        Row {
            id: content
            objectName: "pillContent"
            visible: !root.loading
            opacity: root.enabled || root.loading ? 1 : 0.55
            anchors.verticalCenter: parent.verticalCenter
            x: root.expand ? pill.leftPad : (parent.width - implicitWidth) / 2
            width: root.expand ? parent.width - pill.leftPad - pill.rightPad : implicitWidth
            spacing: root.metrics.gap
            layoutDirection: root.badgeLeading ? Qt.RightToLeft : Qt.LeftToRight

            Text {
                id: labelText
                text: root.label
                font.family: AppFonts.body
                font.pointSize: AppTheme.points(root.metrics.font * ScreenUtil.textScale)
                font.weight: 500
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.0
                color: root.look.foreground
                elide: Text.ElideRight
                maximumLineCount: 1
                anchors.verticalCenter: parent.verticalCenter
                width: root.expand ? Math.max(0, content.width - (root.showBadge ? badgeCircle.width + content.spacing : 0))
                                   : implicitWidth
                horizontalAlignment: Text.AlignHCenter
            }
            Rectangle {
                id: badgeCircle
                visible: root.showBadge
                width: root.metrics.badge
                height: width
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                color: root.look.badgeBackground
                border.width: root.look.badgeBorder ? 1 : 0
                border.color: root.look.badgeBorder ? root.look.badgeBorder : "transparent"
                transform: Translate {
                    x: root.hot ? 2 : 0
                    Behavior on x { NumberAnimation { duration: Motion.duration(200); easing.type: Easing.OutCubic } }
                }

                Glyph {
                    visible: root.badge === null || root.badge === undefined
                    anchors.centerIn: parent
                    kind: Glyph.ArrowRight
                    size: root.metrics.glyph
                    width: size
                    height: size
                    color: root.look.badgeForeground
                }
                MaterialIcon {
                    visible: typeof root.badge === "string"
                    anchors.centerIn: parent
                    name: typeof root.badge === "string" ? root.badge : ""
                    size: root.metrics.glyph + 2
                    color: root.look.badgeForeground
                }
                Loader {
                    anchors.centerIn: parent
                    active: root.badge !== null && typeof root.badge === "object"
                    sourceComponent: active ? root.badge : null
                }
            }
        }

        BrandSpinner {
            objectName: "pillSpinner"
            visible: root.loading
            anchors.centerIn: parent
            size: pill.height * 0.45
            color: root.look.foreground
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: root.interactive
        enabled: root.interactive
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
}
