# Build-time settings compiled into the client. A development build (the default, preset
# "dev") points every address at the local reference server and its stand-ins
# (tessaro-devpanel) over plain http on loopback. A release build
# (-DTESSARO_DEVELOPMENT_BUILD=OFF, preset "release") defaults to the service's own https
# addresses, which a packager may set on the cmake command line, and refuses any address
# that is not https (cmake/ServiceAddresses.cmake).
set(TESSARO_BUILD_NUMBER "1" CACHE STRING "Build number reported by the client")
set(TESSARO_PACKAGE_NAME "app.tessaro.desktop" CACHE STRING "Package name of the client (also the tunnel provider identifier)")
set(TESSARO_DEVELOPMENT_BUILD ON CACHE BOOL "Print the request log (development builds only)")
include(${CMAKE_CURRENT_LIST_DIR}/ServiceAddresses.cmake)
if(TESSARO_DEVELOPMENT_BUILD)
  set(address_defaults TESSARO_DEVELOPMENT_ADDRESSES)
else()
  set(address_defaults TESSARO_RELEASE_ADDRESSES)
endif()
tessaro_address_setting(TESSARO_API_BASE_URL api "Origin of the Tessaro API" ${address_defaults})
tessaro_address_setting(TESSARO_IP_LOOKUP_URL ip_lookup "Public IP lookup service" ${address_defaults})
tessaro_address_setting(TESSARO_SPEED_TEST_URL speed_test "Speed test service origin" ${address_defaults})
tessaro_address_setting(TESSARO_CONNECTIVITY_CHECK_URL connectivity_check "Connectivity check address" ${address_defaults})
set(TESSARO_GOOGLE_OAUTH_CLIENT_ID "" CACHE STRING "Google OAuth client id (empty: Google sign-in unavailable)")
tessaro_address_setting(TESSARO_GOOGLE_AUTH_ENDPOINT google_auth_endpoint "OAuth authorisation endpoint" ${address_defaults})
tessaro_address_setting(TESSARO_GOOGLE_TOKEN_ENDPOINT google_token_endpoint "OAuth token endpoint" ${address_defaults})
tessaro_address_setting(TESSARO_FIREBASE_EXCHANGE_URL firebase_exchange "Identity exchange endpoint" ${address_defaults})
set(TESSARO_FIREBASE_API_KEY "devpanel-firebase-key" CACHE STRING "Firebase Web API key")
set(TESSARO_PRIVACY_URL "https://tessaro.app/privacy" CACHE STRING "Default privacy page")
set(TESSARO_TERMS_URL "https://tessaro.app/terms" CACHE STRING "Default terms page")
set(TESSARO_SUPPORT_URL "mailto:support@tessaro.app" CACHE STRING "Support address")
set(TESSARO_TUNNELD_SOCKET "/run/tessaro/tunneld.sock" CACHE STRING "Socket of the tunnel controller")

if(TESSARO_DEVELOPMENT_BUILD)
  set(TESSARO_DEVELOPMENT_BUILD_CXX true)
else()
  set(TESSARO_DEVELOPMENT_BUILD_CXX false)
  tessaro_require_https_addresses()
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
