# Runs clang-format in dry-run mode over the sources below SOURCE_DIR; any file that it
# would change fails the check, with the lines it would change.
set(folders common src tunneld devpanel tests packaging)
set(files "")
foreach(folder ${folders})
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND files ${found})
endforeach()
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "format check: no sources below ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror --style=file ${files}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "format check: files differ from .clang-format (fix with clang-format-14 -i FILE):\n${out}")
endif()
message(STATUS "format check: ${count} files formatted")
