import QtQuick
import Tessaro.Theme
import Tessaro.Controls

// A round avatar: the https picture once it has loaded, the initials of the name or
// e-mail until then and whenever there is no usable picture.
Item {
    id: root
    property string url
    property string name
    property string email
    property real size: 84
    readonly property bool showsPicture: picture.ready
    readonly property string initials: avatar.initials

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: name.trim().length > 0 ? name.trim() : email.trim()

    AvatarSource {
        id: avatar
        url: root.url
        name: root.name
        email: root.email
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.colors.accent
    }
    StyledText {
        objectName: "avatarInitials"
        anchors.centerIn: parent
        visible: !picture.ready
        textStyle: AppTheme.styles.headlineSmall.withSize(root.size * 24 / 84)
        color: AppTheme.colors.onAccent
        text: avatar.initials
        Accessible.ignored: true
    }
    NetworkPicture {
        id: picture
        objectName: "avatarPicture"
        anchors.fill: parent
        url: avatar.imageUrl
        visible: ready
    }
}
