# Build options honoured by the whole tree.

set(ZQ_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address' (address+undefined) or 'thread'")
set_property(CACHE ZQ_SANITIZE PROPERTY STRINGS "" address thread)
option(ZQ_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(ZQ_WERROR "Treat warnings as errors" OFF)

add_compile_options(-Wall -Wextra)
if(ZQ_WERROR)
  add_compile_options(-Werror)
endif()

if(ZQ_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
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
