# Helpers shared by every test folder.

# tessaro_add_qt_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One Qt Test executable, registered with CTest, headless.
function(tessaro_add_qt_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
endfunction()

# tessaro_add_unit_tests(<dir> <libs...>): every tst_*.cpp below <dir> becomes one test
# executable named after its file.
function(tessaro_add_unit_tests dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
  foreach(f ${files})
    get_filename_component(name ${f} NAME_WE)
    tessaro_add_qt_test(NAME ${name} SOURCES ${f} LIBS ${ARGN} LABELS unit)
  endforeach()
endfunction()

# tessaro_add_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...> [CORPUS <dir>])
# A libFuzzer target (clang only). CTest runs it briefly over its seed corpus.
function(tessaro_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TESSARO_HAVE_LIBFUZZER)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set(args -max_total_time=10 -rss_limit_mb=2048 -print_final_stats=0)
  if(F_CORPUS)
    # libFuzzer writes new inputs into the first directory: give it a scratch copy.
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus)
    add_test(NAME ${F_NAME}
      COMMAND sh -c "rm -rf '${work}' && mkdir -p '${work}' && cp -r '${F_CORPUS}'/. '${work}'/ && exec '$<TARGET_FILE:${F_NAME}>' ${args} '${work}'")
  else()
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${args})
  endif()
  set_tests_properties(${F_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*=false" TIMEOUT 120 LABELS fuzz)
endfunction()

# tessaro_add_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
# A benchmark: built with everything, run by scripts/bench.sh, never part of pass or fail.
function(tessaro_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
