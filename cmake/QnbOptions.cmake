# Every target links qnb_options: warnings, and the sanitizers when asked for.
option(QNB_WERROR "Treat compiler warnings as errors" OFF)
option(QNB_SANITIZE "Build with the sanitizers that QNB_SANITIZER names" OFF)
# address: AddressSanitizer and UndefinedBehaviorSanitizer; thread: ThreadSanitizer, which cannot
# be combined with them.
set(QNB_SANITIZER address CACHE STRING "Sanitizers of QNB_SANITIZE: address or thread")
set_property(CACHE QNB_SANITIZER PROPERTY STRINGS address thread)
option(QNB_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

add_library(qnb_options INTERFACE)
target_compile_options(qnb_options INTERFACE -Wall -Wextra -Wpedantic)
if(QNB_WERROR)
  target_compile_options(qnb_options INTERFACE -Werror)
endif()
if(QNB_SANITIZE)
  if(QNB_SANITIZER STREQUAL "address")
    set(qnb_sanitizer address,undefined)
  elseif(QNB_SANITIZER STREQUAL "thread")
    set(qnb_sanitizer thread)
  else()
    message(FATAL_ERROR "QNB_SANITIZER is address or thread, not \"${QNB_SANITIZER}\"")
  endif()
  target_compile_options(qnb_options INTERFACE
    -fsanitize=${qnb_sanitizer} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(qnb_options INTERFACE -fsanitize=${qnb_sanitizer})
endif()
if(QNB_FUZZ)
  # Coverage for libFuzzer in every library the fuzz targets reach.
  target_compile_options(qnb_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
