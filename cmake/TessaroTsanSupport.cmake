# ThreadSanitizer build: every program gets the two files below, without which a program
# that starts a child process (through QProcess) aborts in the runtime, and every function
# handed to another thread through Qt's event queue is reported as a race. Included after
# every folder is added, so that it reaches each executable.
add_library(tsan_qt_support OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers/tsan_clone_copies_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers/tsan_qt_event_handover.cpp)
set_target_properties(tsan_qt_support PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_link_libraries(tsan_qt_support PUBLIC Qt6::Core ${CMAKE_DL_LIBS})

function(tessaro_link_tsan_support dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE tsan_qt_support)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    tessaro_link_tsan_support(${folder})
  endforeach()
endfunction()

tessaro_link_tsan_support(${CMAKE_SOURCE_DIR})
