import QtQml
import QtQuick
import Tessaro

// The screen of each route, by route name. A feature replaces its placeholder here when its
// screen lands. Each component receives `location` (with query) when it is created.
QtObject {
    readonly property var pages: ({
        "splash": placeholder,
        "blocked": placeholder,
        "login": placeholder,
        "register": placeholder,
        "verify-email": placeholder,
        "onboarding": placeholder,
        "home": placeholder,
        "network-info": placeholder,
        "speed-test": placeholder,
        "servers": placeholder,
        "profile": profile,
        "profile-edit": profileEdit,
        "profile-devices": profileDevices,
        "profile-delete-account": profileDeleteAccount,
        "webview": placeholder
    })

    property Component placeholder: Component { PlaceholderPage {} }
    property Component error: Component { ErrorPage {} }
    property Component shell: Component { BottomNavigationPage {} }
    property Component profile: Component { ProfilePage {} }
    property Component profileEdit: Component { EditProfilePage {} }
    property Component profileDevices: Component { DevicesPage {} }
    property Component profileDeleteAccount: Component { DeleteAccountPage {} }

    function screenFor(name) {
        return pages[name] !== undefined ? pages[name] : placeholder
    }
}
