# Every target links qnb_options: warnings, and the sanitizers when asked for.
option(QNB_WERROR "Treat compiler warnings as errors" OFF)
option(QNB_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QNB_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

add_library(qnb_options INTERFACE)
target_compile_options(qnb_options INTERFACE -Wall -Wextra -Wpedantic)
if(QNB_WERROR)
  target_compile_options(qnb_options INTERFACE -Werror)
endif()
if(QNB_SANITIZE)
  target_compile_options(qnb_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(qnb_options INTERFACE -fsanitize=address,undefined)
endif()
if(QNB_FUZZ)
  # Coverage for libFuzzer in every library the fuzz targets reach.
  target_compile_options(qnb_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
