import QtQuick
import Tessaro.Controls

// The filled primary pill with its badge (`badge`, none by default) after the label and no
// ring; without a width it fills the width it is given.
PillButton {
    property var fixedWidth: undefined

    variant: PillVariant.Primary
    badgeLeading: false
    showBadge: true
    ring: false
    expand: fixedWidth === undefined
    width: fixedWidth === undefined ? (parent ? parent.width : implicitWidth) : fixedWidth
}
