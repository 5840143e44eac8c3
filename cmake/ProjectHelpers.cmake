# One warnings list for every target of the project.
function(fcp_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# fcp_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# Builds a GoogleTest executable and registers it with ctest.
function(fcp_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} fcp_test_support GTest::gtest_main)
  fcp_set_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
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
