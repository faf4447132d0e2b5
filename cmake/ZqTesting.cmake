# Test registration helpers.

# testbed/netns/netns-run makes private test networks (network namespaces joined by veth pairs
# and a bridge); tests of any folder call it from the source tree. Set here, before any folder
# is read, so that a folder read before testbed/ sees it too.
set(ZQ_NETNS_RUN ${CMAKE_SOURCE_DIR}/testbed/netns/netns-run)
include(GoogleTest)

# The factor by which a test's bounds grow in this tree (testbed/Patience.h): the sanitizer trees
# run the product several times slower. Every test program links GoogleTest, so it sees the factor
# as ZQ_TEST_TIME_SCALE.
if(ZQ_SANITIZE STREQUAL "address")
  set(ZQ_TEST_TIME_SCALE 3)
elseif(ZQ_SANITIZE STREQUAL "thread")
  set(ZQ_TEST_TIME_SCALE 6)
else()
  set(ZQ_TEST_TIME_SCALE 1)
endif()
set_property(TARGET GTest::gtest APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
                                                 ZQ_TEST_TIME_SCALE=${ZQ_TEST_TIME_SCALE})

# zq_add_gtest(<name> SOURCES ... [LIBS ...] [FIXTURES ...] [LABELS ...] [ENV VAR=value ...]
#              [TIMEOUT seconds] [RUN_SERIAL] [TSAN] [ASAN])
# Builds one GoogleTest program and registers each of its cases with CTest.
# Every test program sees ZQ_SOURCE_DIR and ZQ_BINARY_DIR as compile definitions
# and runs with the Qt offscreen platform.
# TSAN / ASAN: the program also runs in scripts/test's ThreadSanitizer or
# AddressSanitizer (with LeakSanitizer) build; it gets the label "tsan" / "asan"
# and joins the target tsan_tests / asan_tests, which is all those builds compile.
function(zq_add_gtest name)
  cmake_parse_arguments(A "RUN_SERIAL;TSAN;ASAN" "TIMEOUT" "SOURCES;LIBS;FIXTURES;LABELS;ENV"
                        ${ARGN})
  # The sanitizer and fuzz trees hold only the programs that asked for them.
  if(ZQ_FUZZ OR (ZQ_SANITIZE STREQUAL "address" AND NOT A_ASAN) OR (ZQ_SANITIZE STREQUAL "thread"
                                                                    AND NOT A_TSAN))
    return()
  endif()
  foreach(kind TSAN ASAN)
    if(A_${kind})
      string(TOLOWER ${kind} lower)
      list(APPEND A_LABELS ${lower})
      if(NOT TARGET ${lower}_tests)
        add_custom_target(${lower}_tests)
      endif()
      add_dependencies(${lower}_tests ${name})
    endif()
  endforeach()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(
    ${name}
    PRIVATE ZQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZQ_BINARY_DIR="${CMAKE_BINARY_DIR}"
            ZQ_PYTHON3="${ZQ_PYTHON3}" ZQ_FFMPEG="${ZQ_FFMPEG}" ZQ_FFPROBE="${ZQ_FFPROBE}"
            ZQ_OPENSSL="${ZQ_OPENSSL}")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${A_TIMEOUT})
  if(A_RUN_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # NO_PRETTY_VALUES: value-parameterised cases are named by index (Suite/Case/3), so no
  # printed parameter puts brackets, quotes or spaces into a test name; CMake leaves names with
  # brackets out of ${name}_TESTS, which the property script below relies on.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ${props})

  # gtest_discover_tests flattens its PROPERTIES into one list, so a property with several
  # values (environment, fixtures, labels) would lose all but its first value. These are set by
  # a script that CTest reads after the discovered cases (their names are in ${name}_TESTS).
  set(env QT_QPA_PLATFORM=offscreen ZQ_BINARY_DIR=${CMAKE_BINARY_DIR} ${A_ENV})
  set(multi "ENVIRONMENT [==[${env}]==]")
  if(A_FIXTURES)
    string(APPEND multi " FIXTURES_REQUIRED [==[${A_FIXTURES}]==]")
  endif()
  if(A_LABELS)
    string(APPEND multi " LABELS [==[${A_LABELS}]==]")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script}
       "foreach(test IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES ${multi})\n" "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The exit codes of a libFuzzer run: a finding (crash, trap, abort, leak, sanitizer report) and
# a time-out. libFuzzer's own default for a finding is 77, which CTest and scripts/fuzz-long
# read as "skipped": every fuzz run is given these instead.
set(ZQ_FUZZ_SKIP_EXITCODE 77)
set(ZQ_FUZZ_ERROR_EXITCODE 66)
set(ZQ_FUZZ_TIMEOUT_EXITCODE 67)

# zq_add_fuzzer(<name> SOURCES ... [LIBS ...] [SECONDS n] [SEEDS folder] [MUST_FAIL])
# With ZQ_FUZZ (clang), builds a libFuzzer target and a CTest case labelled
# "fuzz" that runs it for a bounded time on a corpus folder in the build tree, starting from
# the seed folder kept in the source tree (relative to the calling folder), which it only reads.
# scripts/fuzz-long runs the same commands for a number of executions instead.
# MUST_FAIL: a target made to report a finding; its case runs the same command through
# cmake/FuzzMustFail.cmake, which passes only when the run ends as a finding would (the error
# exit code and a crashing input written), and it is labelled "fuzz-must-fail" too.
# Without ZQ_FUZZ it does nothing.
function(zq_add_fuzzer name)
  cmake_parse_arguments(A "MUST_FAIL" "SECONDS;SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ZQ_FUZZ)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                                         -fno-sanitize-recover=undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(seeds)
  if(A_SEEDS)
    get_filename_component(seeds ${A_SEEDS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${seeds})
      message(FATAL_ERROR "zq_add_fuzzer(${name}): no seed folder ${seeds}")
    endif()
  endif()
  set(run
      -max_total_time=${A_SECONDS} -rss_limit_mb=2048 -print_final_stats=1
      -error_exitcode=${ZQ_FUZZ_ERROR_EXITCODE} -timeout_exitcode=${ZQ_FUZZ_TIMEOUT_EXITCODE}
      ${corpus} ${seeds})
  set(labels fuzz)
  if(A_MUST_FAIL)
    list(APPEND labels fuzz-must-fail)
    add_test(
      NAME fuzz.${name}
      COMMAND ${CMAKE_COMMAND} -DFINDING=${ZQ_FUZZ_ERROR_EXITCODE} -DSKIP=${ZQ_FUZZ_SKIP_EXITCODE}
              -DARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/${name}- -P
              ${CMAKE_SOURCE_DIR}/cmake/FuzzMustFail.cmake -- $<TARGET_FILE:${name}> ${run})
  else()
    add_test(NAME fuzz.${name} COMMAND ${name} ${run})
  endif()
  # 77: the target needs what this machine cannot give (a private network without root).
  set_tests_properties(fuzz.${name} PROPERTIES LABELS "${labels}" TIMEOUT 300 SKIP_RETURN_CODE
                                               ${ZQ_FUZZ_SKIP_EXITCODE})
endfunction()
