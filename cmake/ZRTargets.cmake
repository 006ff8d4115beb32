# Helpers shared by every folder's CMakeLists.txt.

# Warnings are errors in our own code; generated code gets its own flags.
function(zr_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# zr_add_library(<name> [DEPS <targets>...])
# One static library per folder: sources under src/ (recursively),
# public headers under include/.
function(zr_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zr_warnings(${name})
endfunction()

# zr_add_headers(<name> [ROOT <dir>] [DEPS <targets>...]): a header-only
# INTERFACE target over a header root of the current folder (default
# include/), for headers that other folders build on without linking the
# code behind them.
function(zr_add_headers name)
  cmake_parse_arguments(ARG "" "ROOT" "DEPS" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT include)
  endif()
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ROOT})
  target_link_libraries(${name} INTERFACE ${ARG_DEPS})
endfunction()

# zr_add_testing(<name> [DEPS <targets>...]): the folder's shared test helpers
# (tests/) and private headers (src/) for the tests, fuzzers and benchmarks
# of other folders, which link this target instead of naming the paths.
function(zr_add_testing name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} INTERFACE ${ARG_DEPS})
endfunction()

# Every test program gets a private temporary folder in place of /var/lib and
# /var/cache (zr_test_support, tests/support).
function(zr_test_program target)
  target_link_libraries(${target} PRIVATE zr_test_support)
endfunction()

# zr_add_tests(<name> [DEPS <targets>...] [LABEL unit|e2e|gui] [E2E <gtest filter>])
# One test program per folder from tests/*.cpp, registered with CTest. The
# tests the E2E filter names (they start servers, simulated printers or
# network namespaces) are labelled e2e, the others LABEL.
function(zr_add_tests name)
  if(NOT ZR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL;E2E" "DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  zr_test_program(${name})
  zr_warnings(${name})
  if(ARG_E2E)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TEST_FILTER "-${ARG_E2E}"
      TEST_LIST ${name}_UNIT_TESTS
      PROPERTIES LABELS ${ARG_LABEL}
      DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TEST_FILTER "${ARG_E2E}"
      TEST_LIST ${name}_E2E_TESTS
      PROPERTIES LABELS e2e
      DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${ARG_LABEL}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
