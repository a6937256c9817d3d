import QtQuick
import QtQuick.Controls.Basic
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// The frame of the profile and account screens: the quiet backdrop, the top bar with its
// title and back control, and a scrolling column no wider than 520 pixels under it. With
// `pullToRefresh`, pulling the column down past its top asks for a refresh.
Item {
    id: root
    property string location
    property string title
    property bool pullToRefresh: false
    property bool refreshing: false
    // Takes the keyboard focus once the screen has slid in.
    property Item initialFocus: null
    readonly property real viewHeight: flick.height
    default property alias content: column.data
    signal refreshRequested()

    StackView.onActivated: if (initialFocus) initialFocus.forceActiveFocus()
    readonly property FocusReveal focusReveal: FocusReveal { flickable: flick; content: column }

    // Opaque, so the screen below never shows through while a slide runs.
    Rectangle {
        anchors.fill: parent
        z: -2
        color: AppTheme.colors.background
    }
    PageBackdrop {}
    SecondaryAppBar {
        id: bar
        objectName: "appBar"
        title: root.title
        onBack: Router.pop()
    }
    BrandSpinner {
        objectName: "refreshIndicator"
        visible: root.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: bar.height + 4
        size: 22
        color: AppTheme.colors.accent
    }
    Flickable {
        id: flick
        objectName: "screenScroll"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: root.refreshing ? 30 : 0
        width: Math.min(root.width - 48, 520)
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: root.pullToRefresh ? Flickable.DragOverBounds : Flickable.StopAtBounds
        onDragEnded: if (root.pullToRefresh && contentY < -72 && !root.refreshing) root.refreshRequested()
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: column
            y: 8
            width: flick.width
            spacing: 0
        }
    }
}
