# One warnings list for every target of the project.
function(fcp_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# fcp_add_gtest(<name> SOURCES <files...> LIBS <targets...> [SEPARATE <gtest names...>])
# Builds a GoogleTest executable and registers it with ctest. Each SEPARATE test (Suite.Test) is
# registered as a ctest entry of its own, <name>_<Test> (a parameterised test's slashes become
# underscores), and left out of <name>, so that ctest -j runs a long test beside the rest of its
# suite.
function(fcp_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SEPARATE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} fcp_test_support GTest::gtest_main)
  fcp_set_warnings(${name})
  set(rest "")
  foreach(separate IN LISTS ARG_SEPARATE)
    string(REGEX REPLACE "^.*\\." "" short "${separate}")
    string(REPLACE "/" "_" short "${short}")
    add_test(NAME ${name}_${short} COMMAND ${name} --gtest_filter=${separate})
    set_tests_properties(${name}_${short} PROPERTIES
      ENVIRONMENT "FCP_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    string(APPEND rest ":${separate}")
  endforeach()
  if(rest)
    string(SUBSTRING "${rest}" 1 -1 rest)
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${rest})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "FCP_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# fcp_add_qttest(<name> SOURCES <files...> LIBS <targets...>)
# Builds a Qt Test executable run headless under the offscreen platform.
function(fcp_add_qttest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  fcp_set_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;FCP_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
