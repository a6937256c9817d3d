import QtQuick
import Tessaro

// The filled primary pill with its badge after the label and no ring; without a width it
// fills the width it is given.
PillButton {
    property var icon: null
    property var fixedWidth: undefined

    variant: PillVariant.Primary
    badge: icon
    badgeLeading: false
    showBadge: true
    ring: false
    expand: fixedWidth === undefined
    width: fixedWidth === undefined ? (parent ? parent.width : implicitWidth) : fixedWidth
}
