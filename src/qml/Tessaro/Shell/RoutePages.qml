import QtQml
import QtQuick
import Tessaro.Home
import Tessaro.Servers
import Tessaro.Auth
import Tessaro.Profile
import Tessaro.Diagnostics
import Tessaro.Gate

// The screen of each route, by route name; a name without a screen shows the error page.
// Each component receives `location` (with query) when it is created.
QtObject {
    readonly property var pages: ({
        "splash": splash,
        "blocked": blocked,
        "login": login,
        "register": register,
        "verify-email": verifyEmail,
        "onboarding": onboarding,
        "home": home,
        "network-info": networkInfo,
        "speed-test": speedTest,
        "servers": servers,
        "profile": profile,
        "profile-edit": profileEdit,
        "profile-devices": profileDevices,
        "profile-delete-account": profileDeleteAccount,
        "webview": webView,
    })

    property Component servers: Component { ServersPage {} }
    property Component home: Component { DesktopHomePage {} }
    property Component networkInfo: Component { NetworkInfoPage {} }
    property Component speedTest: Component { SpeedTestPage {} }
    property Component splash: Component { SplashPage {} }
    property Component blocked: Component { BlockedPage {} }
    property Component login: Component { LoginPage {} }
    property Component register: Component { RegisterPage {} }
    property Component verifyEmail: Component { VerifyEmailPage {} }
    property Component onboarding: Component { OnboardingPage {} }
    property Component webView: Component { WebViewPage {} }
    property Component error: Component { ErrorPage {} }
    property Component shell: Component { BottomNavigationPage {} }
    property Component profile: Component { ProfilePage {} }
    property Component profileEdit: Component { EditProfilePage {} }
    property Component profileDevices: Component { DevicesPage {} }
    property Component profileDeleteAccount: Component { DeleteAccountPage {} }

    function screenFor(name) {
        return pages[name] !== undefined ? pages[name] : error
    }
}
