# ThreadSanitizer build: every program gets tests/sanitizers/tsan_clone_copies_memory.cpp,
# without which a program that starts a child process (through QProcess) aborts in the
# runtime. Included after every folder is added, so that it reaches each executable.
add_library(tsan_clone_copies_memory OBJECT ${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers/tsan_clone_copies_memory.cpp)
set_target_properties(tsan_clone_copies_memory PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

function(tessaro_link_tsan_clone dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE tsan_clone_copies_memory)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    tessaro_link_tsan_clone(${folder})
  endforeach()
endfunction()

tessaro_link_tsan_clone(${CMAKE_SOURCE_DIR})
