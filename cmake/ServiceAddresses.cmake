# The addresses of the services outside the client among the build-time settings, their
# defaults for each kind of build, and the rule of release builds: https only. A plain
# http address would let whoever answers there first (any local user, for a loopback
# port) read the sign-in passwords and decide the tunnels.

# Settings that name a service (or a page) the client reaches over the network.
set(TESSARO_SERVICE_ADDRESS_SETTINGS
  TESSARO_API_BASE_URL TESSARO_IP_LOOKUP_URL TESSARO_SPEED_TEST_URL TESSARO_CONNECTIVITY_CHECK_URL
  TESSARO_GOOGLE_AUTH_ENDPOINT TESSARO_GOOGLE_TOKEN_ENDPOINT TESSARO_FIREBASE_EXCHANGE_URL
  TESSARO_PRIVACY_URL TESSARO_TERMS_URL)

# Defaults by key (the keys of /etc/tessaro/client.conf): the devpanel and its stand-ins...
set(TESSARO_DEVELOPMENT_ADDRESSES
  "api=http://127.0.0.1:8787"
  "ip_lookup=http://127.0.0.1:8788/json"
  "speed_test=http://127.0.0.1:8789"
  "connectivity_check=http://127.0.0.1:8789/generate_204"
  "google_auth_endpoint=http://127.0.0.1:8790/oauth/authorize"
  "google_token_endpoint=http://127.0.0.1:8790/oauth/token"
  "firebase_exchange=http://127.0.0.1:8790/identity/exchange")
# ...and the service's own.
set(TESSARO_RELEASE_ADDRESSES
  "api=https://api.tessaro.app"
  "ip_lookup=https://ip.tessaro.app/json"
  "speed_test=https://speed.tessaro.app"
  "connectivity_check=https://speed.tessaro.app/generate_204"
  "google_auth_endpoint=https://accounts.google.com/o/oauth2/v2/auth"
  "google_token_endpoint=https://oauth2.googleapis.com/token"
  "firebase_exchange=https://identitytoolkit.googleapis.com/v1/accounts:signInWithIdp")

# Declares the cache setting `name` (described by `doc`), its default the address of `key`
# in the list named `defaults`.
function(tessaro_address_setting name key doc defaults)
  foreach(entry IN LISTS ${defaults})
    if(entry MATCHES "^${key}=(.*)$")
      set(${name} "${CMAKE_MATCH_1}" CACHE STRING "${doc}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no default address for ${key} in ${defaults}")
endfunction()

# Stops the configuration at the first service setting that is not an absolute https
# address with a host.
function(tessaro_require_https_addresses)
  foreach(name IN LISTS TESSARO_SERVICE_ADDRESS_SETTINGS)
    if(NOT "${${name}}" MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?([/?#].*)?$")
      message(FATAL_ERROR
        "${name} is \"${${name}}\": a release build (TESSARO_DEVELOPMENT_BUILD OFF) takes only "
        "https:// addresses. Set -D${name}=https://..., or, when the value is a development "
        "default kept in an existing cache, remove that build folder's CMakeCache.txt.")
    endif()
  endforeach()
endfunction()
