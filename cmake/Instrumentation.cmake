# Builds instrumented for finding faults, each in a build folder of its own
# (scripts/test.sh --asan / --tsan, scripts/fuzz.sh):
#
#   -DCORVANE_SANITIZE=address   AddressSanitizer and UndefinedBehaviorSanitizer
#   -DCORVANE_SANITIZE=thread    ThreadSanitizer
#   -DCORVANE_FUZZ=ON            libFuzzer targets under fuzz/ (clang only),
#                                every library built with ASan and UBSan
#
# The normal build sets none of them.
set(CORVANE_SANITIZE "" CACHE STRING "Sanitizers for the whole build: address or thread")
option(CORVANE_FUZZ "Build the libFuzzer targets under fuzz/ (needs clang)" OFF)

if(CORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CORVANE_FUZZ needs clang (scripts/fuzz.sh configures it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CORVANE_SANITIZE is address or thread, not '${CORVANE_SANITIZE}'")
endif()
