# tessaro_add_qml_module(<target> URI <uri> [QML_FILES ...] [SOURCES ...] [DEPENDENCIES ...])
#
# One QML module of the client as a static library. Its build folder follows its URI
# (build/qml/Tessaro/Controls for Tessaro.Controls), so that qmllint and the QML language
# server find every module with `-I build/qml`. QML files are given relative to the
# calling folder, whose path ends in the URI's, so each file's resource path is
# /qt/qml/<URI path>/<file>.
function(tessaro_add_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "QML_FILES;SOURCES;DEPENDENCIES")
  string(REPLACE "." "/" uri_path ${arg_URI})
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
    DEPENDENCIES QtQuick ${arg_DEPENDENCIES}
    QML_FILES ${arg_QML_FILES}
    SOURCES ${arg_SOURCES})
  # Qt 6.4's generated type registration includes each registered header by its file name
  # alone. That one generated source searches the folders of the module's headers, after
  # the system's so that no header of ours can hide one of the system's; every other file
  # keeps including by path from the source root. Header names are unique in the tree.
  set(header_dirs "")
  foreach(f ${arg_SOURCES})
    if(f MATCHES "\\.h$")
      get_filename_component(dir ${f} DIRECTORY)
      list(APPEND header_dirs ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  list(TRANSFORM header_dirs PREPEND "-idirafter")
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_qmltyperegistrations.cpp
    PROPERTIES COMPILE_OPTIONS "${header_dirs}")
endfunction()
