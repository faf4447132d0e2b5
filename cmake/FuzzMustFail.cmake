# Runs a libFuzzer target that is made to report a finding, with the command given after "--",
# and passes only when the run ended as a finding must end for CTest and scripts/fuzz-long to
# count it as one: the exit code FINDING (not 0, not the skip code SKIP) and a crashing input
# written with the prefix ARTIFACTS. A harness that turned findings into passes or skips fails
# here.
#
#   cmake -DFINDING=66 -DSKIP=77 -DARTIFACTS=<dir>/<name>- -P FuzzMustFail.cmake -- target args...
cmake_minimum_required(VERSION 3.25)
foreach(var FINDING SKIP ARTIFACTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FuzzMustFail.cmake needs -D${var}=")
  endif()
endforeach()
if(FINDING EQUAL SKIP OR FINDING EQUAL 0)
  message(
    FATAL_ERROR
      "the exit code of a finding (${FINDING}) must differ from 0 and from the skip code ${SKIP}")
endif()

set(command)
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "FuzzMustFail.cmake: no command after --")
endif()

file(GLOB old "${ARTIFACTS}*")
if(old)
  file(REMOVE ${old})
endif()
execute_process(COMMAND ${command} -artifact_prefix=${ARTIFACTS} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB found "${ARTIFACTS}*")
if(NOT status STREQUAL "${FINDING}" OR NOT found)
  message("${out}")
  message(FATAL_ERROR "the target made to fail ended with status '${status}' and "
                      "crashing inputs '${found}': a finding would not fail the run "
                      "(expected status ${FINDING} and a crashing input)")
endif()
message("the finding was reported as one: status ${status}, crashing input ${found}")
