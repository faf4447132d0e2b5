# Build options honoured by the whole tree.

set(ZQ_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address' (address+undefined) or 'thread'")
set_property(CACHE ZQ_SANITIZE PROPERTY STRINGS "" address thread)
option(ZQ_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(ZQ_WERROR "Treat warnings as errors" OFF)
# "full" keeps the build type's own debug information; "lines" keeps only file and line tables
# (-g1): every stack a sanitizer, a debugger or a crash prints still names its files and lines,
# but GCC's variable tracking, which costs more than the rest of the compile on the large
# table-driven tests, is left out. scripts/test builds its trees with "lines".
set(ZQ_DEBUG_INFO full CACHE STRING
                             "Debug information: 'full' or 'lines' (file and line tables only)")
set_property(CACHE ZQ_DEBUG_INFO PROPERTY STRINGS full lines)

add_compile_options(-Wall -Wextra)
if(ZQ_DEBUG_INFO STREQUAL "lines")
  # Given after the build type's flags, so this level is the one the compiler keeps.
  add_compile_options(-g1)
elseif(NOT ZQ_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "ZQ_DEBUG_INFO must be 'full' or 'lines'")
endif()
if(ZQ_WERROR)
  add_compile_options(-Werror)
endif()

if(NOT ZQ_SANITIZE STREQUAL "")
  # A sanitizer tree is a test tree: -O1 keeps its stacks whole and compiles in a little over half
  # the time -O2 takes with the sanitizers' checks.
  add_compile_options(-O1)
endif()
if(ZQ_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZQ_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZQ_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZQ_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(ZQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZQ_FUZZ needs clang (CXX=clang++)")
  endif()
  # Libraries under test carry coverage and sanitizer instrumentation too. Undefined behaviour
  # stops the run (no recovery), so libFuzzer reports it as a finding instead of a log line.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
