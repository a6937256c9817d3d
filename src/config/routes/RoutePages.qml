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
        "home": homeStandIn,
        "network-info": placeholder,
        "speed-test": placeholder,
        "servers": servers,
        "profile": placeholder,
        "profile-edit": placeholder,
        "profile-devices": placeholder,
        "profile-delete-account": placeholder,
        "webview": placeholder
    })

    property Component placeholder: Component { PlaceholderPage {} }
    property Component servers: Component { ServersPage {} }
    // Until the home screen lands: its locations column alone, where the home screen puts
    // it, and the home screen's catalogue load while nothing is selected.
    property Component homeStandIn: Component {
        Item {
            property string location
            Component.onCompleted: if (!AppState.serversBloc.state.hasSelectedServer) AppState.serversBloc.getVpnServers()
            DesktopLocationsPanel {
                anchors.right: parent.right
                height: parent.height
            }
        }
    }
    property Component error: Component { ErrorPage {} }
    property Component shell: Component { BottomNavigationPage {} }

    function screenFor(name) {
        return pages[name] !== undefined ? pages[name] : placeholder
    }
}
