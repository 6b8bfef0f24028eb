# ISH32_SANITIZE: everything built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding ends the process.
# ISH32_FUZZ: the libFuzzer targets of fuzz/ too (clang only; implies
# ISH32_SANITIZE), run by fuzz/run.sh and as tests for ISH32_FUZZ_SECONDS each.
option(ISH32_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ISH32_FUZZ "Build the libFuzzer targets (clang)" OFF)
set(ISH32_FUZZ_SECONDS 30 CACHE STRING "How long the fuzz tests run each target")
if(ISH32_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ISH32_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(ISH32_SANITIZE ON)
endif()
# ISH32_TSAN: ThreadSanitizer in place of the two (they cannot be combined),
# for the library's own threads.
option(ISH32_TSAN "Build with ThreadSanitizer instead" OFF)
if(ISH32_TSAN)
  if(ISH32_FUZZ)
    message(FATAL_ERROR "ISH32_TSAN and ISH32_FUZZ exclude each other")
  endif()
  set(ISH32_SANITIZE ON)
  set(ISH32_SANITIZERS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${ISH32_SANITIZERS})
  add_link_options(${ISH32_SANITIZERS})
elseif(ISH32_SANITIZE)
  set(ISH32_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${ISH32_SANITIZERS})
  add_link_options(${ISH32_SANITIZERS})
endif()
# The tables made at compile time take clang more steps than its default.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fconstexpr-steps=100000000>)
endif()
