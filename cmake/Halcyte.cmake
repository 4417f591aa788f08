# The one place that sets compile options for every Halcyte target.

function(halcyte_target_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
  if(HALCYTE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # The sanitizers' instrumentation makes GCC's flow analysis see
    # uninitialised reads that are not there (GCC 12 in std::regex's
    # automaton, in the tests): still warned of, not fatal there.
    if(HALCYTE_SANITIZE OR HALCYTE_TSAN)
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
  if(HALCYTE_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(HALCYTE_TSAN)
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  if(HALCYTE_FUZZ)
    # Handed on to what links the target: the fuzz targets' own sources get
    # the same instrumentation; they link libFuzzer themselves.
    target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# halcyte_library(name SOURCES a.cpp b.cpp PUBLIC_DEPS x PRIVATE_DEPS y)
# One static library per src/ folder; the include root is src/, so headers are
# included as "platform/Scheduler.h".
function(halcyte_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  halcyte_target_options(${name})
endfunction()

# halcyte_executable(name SOURCES ... DEPS ...)
function(halcyte_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  halcyte_target_options(${name})
endfunction()

# halcyte_test(name SOURCES ... DEPS ...): one GoogleTest executable, its cases
# registered with CTest one by one.
function(halcyte_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  halcyte_target_options(${name})
  # The listing of a test program's cases takes milliseconds; on a machine
  # whose memory is taken by other builds its start (its libraries read back
  # from disk) has taken over a minute, and a listing that times out fails
  # the build: the bound only catches a program that hangs.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT 120
    ENVIRONMENT "TMPDIR=${HALCYTE_TEST_TMPDIR}" FIXTURES_REQUIRED halcyte_tmpdir)
endfunction()

# halcyte_bench(name SOURCES ... DEPS ...): a Google Benchmark program, built
# with the normal build and never run by the tests.
function(halcyte_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  halcyte_target_options(${name})
endfunction()
