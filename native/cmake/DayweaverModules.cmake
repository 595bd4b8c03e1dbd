# One library per module folder of src/, and the module's checks (tests, benchmarks, fuzz targets).
#
# The layering is enforced by what each library can see, not by review: a module's headers are
# reached only through an include folder of its own (build/include/<module>/<module> links to
# src/<module>), which a target gets by linking that module. src/ itself is on nobody's include
# path, so `#include "mcp/mcp.h"` in plan/ does not compile: plan does not link mcp.
#
# A module links PUBLIC what its own headers include, PRIVATE what only its sources use.

# Gives `target` the include folder of `module`'s headers.
function(dayweaver_module_headers target scope module)
  set(root ${CMAKE_BINARY_DIR}/include/${module})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${module} ${root}/${module} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# dayweaver_module(<name> [PUBLIC <libs>...] [PRIVATE <libs>...] [CHECKS_LINK <libs>...])
# The static library dayweaver_<name> from src/<name>/*.cpp, and its checks (dayweaver_checks).
function(dayweaver_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE;CHECKS_LINK")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(dayweaver_${name} STATIC ${sources})
  dayweaver_module_headers(dayweaver_${name} PUBLIC ${name})
  target_link_libraries(dayweaver_${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  dayweaver_checks(${name} LINK dayweaver_${name} ${arg_CHECKS_LINK})
endfunction()

# dayweaver_checks(<module> LINK <libs>...)
# The module's checks, each linking <libs>:
#   tests/<module>/*_test.cpp  -> <module>_tests, one CTest test per case named "<module>.<Suite>.<Case>"
#   bench/<module>/*.cpp       -> bench/<module>_bench (target `benchmarks`; needs Google Benchmark)
#   fuzz/<module>/*.cpp        -> fuzz/<module>_fuzz   (target `fuzzers`; with DAYWEAVER_FUZZ)
# A fuzz target's seeds are fuzz/<module>/corpus and the test fixtures tests/<module>/fixtures
# (see scripts/fuzz).
function(dayweaver_checks module)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK")
  set(here ${PROJECT_SOURCE_DIR})

  file(GLOB tests CONFIGURE_DEPENDS ${here}/tests/${module}/*_test.cpp)
  if(DAYWEAVER_TESTS AND tests)
    add_executable(${module}_tests ${tests})
    target_link_libraries(${module}_tests PRIVATE ${arg_LINK} dayweaver_testkit GTest::gtest_main)
    gtest_discover_tests(${module}_tests
      TEST_PREFIX "${module}."
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "DAYWEAVER_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 60)
  endif()

  file(GLOB benches CONFIGURE_DEPENDS ${here}/bench/${module}/*.cpp)
  if(TARGET benchmark::benchmark AND benches)
    add_executable(${module}_bench EXCLUDE_FROM_ALL ${benches})
    target_link_libraries(${module}_bench PRIVATE ${arg_LINK} dayweaver_benchkit benchmark::benchmark_main)
    set_target_properties(${module}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    add_dependencies(benchmarks ${module}_bench)
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${here}/fuzz/${module}/*.cpp)
  if(DAYWEAVER_FUZZ AND fuzzers)
    add_executable(${module}_fuzz ${fuzzers})
    target_link_libraries(${module}_fuzz PRIVATE ${arg_LINK})
    target_link_options(${module}_fuzz PRIVATE -fsanitize=fuzzer)
    set_target_properties(${module}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${module}_fuzz)
  endif()
endfunction()
