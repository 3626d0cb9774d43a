# Small helpers so that every module is declared the same way: one static
# library per module with an explicit source list, and its tests beside it.

# The source tree, also when the fuzz project includes these helpers.
get_filename_component(CROSSWALK_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(CROSSWALK_WARNINGS -Wall -Wextra -Wpedantic)
# GCC 12 reports std::string concatenations such as "a" + std::to_string(n)
# as overlapping memcpy calls (-Wrestrict) at -O2; the warning is a known
# false positive of that release, so it is left out there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND CROSSWALK_WARNINGS -Wno-restrict)
endif()
if(CROSSWALK_WERROR)
  list(APPEND CROSSWALK_WARNINGS -Werror)
endif()

function(cw_apply_common target)
  target_compile_options(${target} PRIVATE ${CROSSWALK_WARNINGS})
  if(CROSSWALK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${CROSSWALK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${CROSSWALK_SANITIZE})
  endif()
endfunction()

# cw_library(NAME SRCS a.cpp b.cpp DEPS lib1 lib2)
function(cw_library name)
  cmake_parse_arguments(ARG "" "" "SRCS;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SRCS})
  target_include_directories(${name} PUBLIC ${CROSSWALK_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  cw_apply_common(${name})
endfunction()

# cw_executable(NAME SRCS a.cpp DEPS lib1)
function(cw_executable name)
  cmake_parse_arguments(ARG "" "" "SRCS;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SRCS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  cw_apply_common(${name})
endfunction()

# cw_test(NAME SRCS a_test.cpp DEPS lib1 [LABELS l1] [USER_LANGUAGE]): a
# GoogleTest binary registered with CTest, its tests carrying the labels
# given. The tests run with the messages in English (LC_MESSAGES=C, which
# Wine also takes for its user interface language, keeping the code page
# of LANG), whatever the machine's language; USER_LANGUAGE leaves the
# runner's language to the test (the tests of the Japanese messages).
function(cw_test name)
  if(NOT CROSSWALK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "USER_LANGUAGE" "" "SRCS;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SRCS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  cw_apply_common(${name})
  set(properties "")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(NOT ARG_USER_LANGUAGE)
    list(APPEND properties ENVIRONMENT "LC_MESSAGES=C")
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# cw_version_resource(TARGET DESCRIPTION): on Windows, the program's .exe
# carries a version resource (product name, version, description), shown
# in Explorer under the file's Properties. The resource is compiled apart
# from the C++ sources, without their warning options.
function(cw_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(CW_RC_NAME ${target})
  set(CW_RC_DESCRIPTION "${description}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${CROSSWALK_ROOT}/cmake/version.rc.in" "${rc}" @ONLY)
  add_library(${target}_version OBJECT "${rc}")
  target_link_libraries(${target} PRIVATE ${target}_version)
endfunction()
