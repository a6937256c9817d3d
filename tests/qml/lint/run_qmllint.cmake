# Runs qmllint over every *.qml below SOURCE_DIR with the modules' folder IMPORT_DIR and
# fails when it prints anything (warnings and infos alike) or exits non-zero. Unused
# imports count as findings too. (No --ignore-settings: in Qt 6.4 it also drops Qt's own
# import path, and QtQuick would not resolve.)
file(GLOB_RECURSE files ${SOURCE_DIR}/*.qml)
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "qmllint: no QML files below ${SOURCE_DIR}")
endif()
if(NOT EXISTS ${IMPORT_DIR}/Tessaro/Shell/qmldir)
  message(FATAL_ERROR "qmllint: ${IMPORT_DIR}/Tessaro/Shell/qmldir is missing; build tessaro first")
endif()
execute_process(
  COMMAND ${QMLLINT} --unused-imports warning --multiline-strings warning -I ${IMPORT_DIR} ${files}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
string(STRIP "${out}" out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "qmllint found problems in the ${count} QML files (exit ${rc}):\n${out}")
endif()
message(STATUS "qmllint: ${count} files clean")
