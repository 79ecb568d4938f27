# SPDX-License-Identifier: MIT
# One warnings target that every project target links, so the whole tree builds under the same rules.
add_library(falbrin_warnings INTERFACE)
target_compile_options(falbrin_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow
  -Wcast-qual -Wformat=2 -Wimplicit-fallthrough -Wundef
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
if(FALBRIN_WARNINGS_AS_ERRORS)
  target_compile_options(falbrin_warnings INTERFACE -Werror)
endif()

# Sanitizers are applied to the whole build so that library code is instrumented too.
if(FALBRIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer cannot share a process with AddressSanitizer. The tsan preset builds optimised:
# unoptimised, the meter's tests ran three times as long under it. It uses GCC, whose runtime is a
# shared library that the allocation test's own operator new can take precedence over.
if(FALBRIN_SANITIZE_THREAD)
  if(FALBRIN_SANITIZE)
    message(FATAL_ERROR "FALBRIN_SANITIZE_THREAD and FALBRIN_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
