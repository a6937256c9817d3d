# Reads the build settings as a configuration would; a refused setting stops it first.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/BuildSettings.cmake)
message(STATUS "build settings accepted: ${TESSARO_API_BASE_URL}")
