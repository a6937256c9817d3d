# Fails on an include that runs upward between the client's layers, naming file, line and
# rule. Each rule is a folder below src/ and the folders its files must not include.
set(rules
  "core: config features"
  "widgets: config features")

set(violations "")
set(checked 0)
foreach(rule ${rules})
  string(REGEX MATCH "^([a-z_]+): (.*)$" _ "${rule}")
  set(layer ${CMAKE_MATCH_1})
  string(REPLACE " " "|" above "${CMAKE_MATCH_2}")
  set(pattern "\n[ \t]*#[ \t]*include[ \t]*[\"<](${above})/[^\n]*")
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${layer}/*.cpp ${SOURCE_DIR}/src/${layer}/*.h)
  foreach(file ${files})
    math(EXPR checked "${checked} + 1")
    # A leading newline lets the first line match like the others.
    file(READ ${file} content)
    string(PREPEND content "\n")
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
    # Each match is looked up after the previous one; it starts at the newline that ends
    # the line before it, so its line is one more than the newlines before that.
    set(rest "${content}")
    set(from 0)
    while(rest MATCHES "${pattern}")
      set(found "${CMAKE_MATCH_0}")
      set(target "${CMAKE_MATCH_1}")
      string(FIND "${rest}" "${found}" offset)
      math(EXPR at "${from} + ${offset}")
      string(SUBSTRING "${content}" 0 ${at} before)
      string(REGEX MATCHALL "\n" newlines "${before}")
      list(LENGTH newlines number)
      math(EXPR number "${number} + 1")
      string(STRIP "${found}" line)
      string(APPEND violations
        "\n  ${relative}:${number}: src/${layer}/ must not include src/${target}/ (${line})")
      string(LENGTH "${found}" length)
      math(EXPR from "${at} + ${length}")
      string(SUBSTRING "${content}" ${from} -1 rest)
    endwhile()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "include check: no sources below ${SOURCE_DIR}/src")
endif()
if(violations)
  message(FATAL_ERROR "include check: includes that run upward:${violations}")
endif()
message(STATUS "include check: ${checked} files, every include runs downward")
