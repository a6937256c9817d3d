# Build-time settings compiled into the client. The defaults are the development
# configuration: every address points at the local reference server and its stand-ins
# (tessaro-devpanel). A release build overrides them on the cmake command line.
set(TESSARO_BUILD_NUMBER "1" CACHE STRING "Build number reported by the client")
set(TESSARO_PACKAGE_NAME "app.tessaro.desktop" CACHE STRING "Package name of the client (also the tunnel provider identifier)")
set(TESSARO_DEVELOPMENT_BUILD ON CACHE BOOL "Print the request log (development builds only)")
set(TESSARO_API_BASE_URL "http://127.0.0.1:8787" CACHE STRING "Origin of the Tessaro API")
set(TESSARO_IP_LOOKUP_URL "http://127.0.0.1:8788/json" CACHE STRING "Public IP lookup service")
set(TESSARO_SPEED_TEST_URL "http://127.0.0.1:8789" CACHE STRING "Speed test service origin")
set(TESSARO_CONNECTIVITY_CHECK_URL "http://127.0.0.1:8789/generate_204" CACHE STRING "Connectivity check address")
set(TESSARO_GOOGLE_OAUTH_CLIENT_ID "" CACHE STRING "Google OAuth client id (empty: Google sign-in unavailable)")
set(TESSARO_GOOGLE_AUTH_ENDPOINT "http://127.0.0.1:8790/oauth/authorize" CACHE STRING "OAuth authorisation endpoint")
set(TESSARO_GOOGLE_TOKEN_ENDPOINT "http://127.0.0.1:8790/oauth/token" CACHE STRING "OAuth token endpoint")
set(TESSARO_FIREBASE_EXCHANGE_URL "http://127.0.0.1:8790/identity/exchange" CACHE STRING "Identity exchange endpoint")
set(TESSARO_FIREBASE_API_KEY "devpanel-firebase-key" CACHE STRING "Firebase Web API key")
set(TESSARO_PRIVACY_URL "https://tessaro.app/privacy" CACHE STRING "Default privacy page")
set(TESSARO_TERMS_URL "https://tessaro.app/terms" CACHE STRING "Default terms page")
set(TESSARO_SUPPORT_URL "mailto:support@tessaro.app" CACHE STRING "Support address")
set(TESSARO_TUNNELD_SOCKET "/run/tessaro/tunneld.sock" CACHE STRING "Socket of the tunnel controller")

if(TESSARO_DEVELOPMENT_BUILD)
  set(TESSARO_DEVELOPMENT_BUILD_CXX true)
else()
  set(TESSARO_DEVELOPMENT_BUILD_CXX false)
endif()

# The test bridge lets whole-app tests drive the client (--test-bridge PATH). Development
# builds have it; a release build (-DTESSARO_DEVELOPMENT_BUILD=OFF, preset "release") never.
option(TESSARO_TEST_BRIDGE "Build the test bridge into the client" ${TESSARO_DEVELOPMENT_BUILD})
if(NOT TESSARO_DEVELOPMENT_BUILD)
  set(TESSARO_TEST_BRIDGE OFF CACHE BOOL "Build the test bridge into the client" FORCE)
endif()
if(TESSARO_TEST_BRIDGE)
  set(TESSARO_TEST_BRIDGE_CXX true)
else()
  set(TESSARO_TEST_BRIDGE_CXX false)
endif()
