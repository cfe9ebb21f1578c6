# The sanitize preset: AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer over everything the native build makes, and
# optionally the libFuzzer target in tests/fuzz.
option(TOLVEK_FUZZ "Build the libFuzzer target (clang only; implies coverage instrumentation)" OFF)

if(TOLVEK_SANITIZE)
  # Any report ends the program, so a finding fails its test instead of
  # scrolling past in the log.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TOLVEK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLVEK_FUZZ needs clang (libFuzzer); use the sanitize preset")
  endif()
  # Coverage counters in the library, so the fuzzer is guided by the
  # controller's branches; only the fuzz target links libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
