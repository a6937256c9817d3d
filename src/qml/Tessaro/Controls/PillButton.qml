import QtQuick
import QtQuick.Templates as T
import Tessaro.Theme
import Tessaro.Controls

// The pill-shaped button with an optional round badge. `enabled` false (no action) draws it
// at 55 % without hover; `loading` shows a spinner and ignores taps and keys.
T.AbstractButton {
    id: root
    property string label
    property int variant: PillVariant.Primary
    property int size: PillSize.Md
    property var badge: null                // icon name, Component, or null for the arrow
    property bool badgeLeading: false
    property bool showBadge: true
    property var ring: undefined            // undefined: a ring exactly for lg
    property bool loading: false
    property bool expand: false

    readonly property bool interactive: enabled && !loading
    readonly property bool hot: hovered && interactive
    readonly property bool hasRing: ring === undefined ? size === PillSize.Lg : ring === true

    // Indexed by PillSize.
    readonly property var metrics: [
        { height: 36, gap: 10, font: 13, outer: 16, badgeSide: 4, badge: 28, glyph: 12 },
        { height: 44, gap: 12, font: 14, outer: 20, badgeSide: 6, badge: 32, glyph: 14 },
        { height: 52, gap: 12, font: 15, outer: 24, badgeSide: 8, badge: 36, glyph: 15 }
    ][size] || { height: 44, gap: 12, font: 14, outer: 20, badgeSide: 6, badge: 32, glyph: 14 }

    readonly property var look: {
        const c = AppTheme.colors
        const white6 = AppTheme.withOpacity("white", 0.06)
        switch (variant) {
        case PillVariant.Secondary:
            return { background: AppTheme.dark ? c.surfaceRaised : c.surface, foreground: c.textPrimary,
                     border: hot ? AppTheme.withOpacity(c.accent, 0.6) : c.borderStrong, ring: c.border,
                     badgeBackground: c.accent, badgeForeground: c.onAccent, badgeBorder: null }
        case PillVariant.Outline:
            return { background: "transparent", foreground: c.textPrimary,
                     border: hot ? AppTheme.withOpacity(c.accent, 0.6) : c.borderStrong, ring: "transparent",
                     badgeBackground: "transparent", badgeForeground: hot ? c.accentText : c.textPrimary,
                     badgeBorder: hot ? c.accent : c.borderStrong }
        case PillVariant.Danger:
            return { background: hot ? AppTheme.blend(white6, c.danger) : c.danger, foreground: c.onAccent,
                     border: "transparent", ring: c.borderStrong,
                     badgeBackground: c.onAccent, badgeForeground: c.danger, badgeBorder: null }
        default:
            return { background: hot ? AppTheme.blend(white6, c.accent) : c.accent, foreground: c.onAccent,
                     border: "transparent", ring: c.borderStrong,
                     badgeBackground: c.onAccent, badgeForeground: c.accent, badgeBorder: null }
        }
    }

    // The ring sits 4 pixels outside the pill, drawn 1 pixel wide.
    readonly property real framePad: hasRing ? 5 : 0
    readonly property real pillHeight: metrics.height

    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: framePad + (showBadge && badgeLeading ? metrics.badgeSide : metrics.outer)
    rightPadding: framePad + (showBadge && !badgeLeading ? metrics.badgeSide : metrics.outer)
    topPadding: framePad
    bottomPadding: framePad
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: pillHeight + topPadding + bottomPadding

    Accessible.role: Accessible.Button
    Accessible.name: label

    // Space comes from the template; Return and Enter activate too. While loading the
    // button keeps its looks (full opacity) but takes no key.
    Keys.onSpacePressed: (event) => event.accepted = root.loading
    Keys.onReturnPressed: if (root.interactive) root.clicked()
    Keys.onEnterPressed: if (root.interactive) root.clicked()

    HoverHandler {
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    MouseArea {
        // Swallows taps while loading; inactive otherwise, so the template handles input.
        anchors.fill: parent
        enabled: root.loading
        z: 1
    }

    // The parts are declared as children and handed to the template by id, so that their
    // ids stay outside the template's deferred properties.
    background: frame
    contentItem: contentBox

    Item {
        id: frame
        implicitHeight: root.pillHeight + 2 * root.framePad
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
            y: root.framePad + (root.pressed && root.interactive ? 1 : 0)
            width: parent.width - 2 * root.framePad
            height: root.pillHeight
            radius: height / 2
            color: root.look.background
            border.width: root.visualFocus ? 2 : 1
            border.color: root.visualFocus ? AppTheme.colors.accentText : root.look.border
            Behavior on color { ColorAnimation { duration: Motion.duration(200); easing.type: Easing.OutCubic } }
            Behavior on y { NumberAnimation { duration: Motion.duration(200); easing.type: Easing.OutCubic } }
        }
    }

    Item {
        id: contentBox
        implicitWidth: content.implicitWidth
        implicitHeight: root.pillHeight
        transform: Translate { y: root.pressed && root.interactive ? 1 : 0 }

        Row {
            id: content
            objectName: "pillContent"
            visible: !root.loading
            opacity: root.enabled || root.loading ? 1 : 0.55
            anchors.verticalCenter: parent.verticalCenter
            x: root.expand ? 0 : (parent.width - width) / 2
            width: root.expand ? parent.width : implicitWidth
            spacing: root.metrics.gap
            layoutDirection: root.badgeLeading ? Qt.RightToLeft : Qt.LeftToRight

            Text {
                id: labelText
                text: root.label
                textFormat: Text.PlainText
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
                Accessible.ignored: true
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
            size: root.pillHeight * 0.45
            color: root.look.foreground
        }
    }
}
