# Sanitizer builds of everything: the stand-in host's library, the plug-in,
# the tools and every test.
#
#   -DZEVO_SANITIZE=address,undefined   ASan + UBSan, stopping at the first report
#   -DZEVO_SANITIZE=thread              TSan
#
# The list goes to -fsanitize= as written, so a fuzzing build adds
# fuzzer-no-link to it and its harnesses link with -fsanitize=fuzzer.
#
# The flags are set for the whole tree before any target exists, because
# a sanitizer is only trustworthy when every object of the process carries
# it: the plug-in and libzevo_standin.so meet inside one process, and an
# uninstrumented one hides the races and overruns that cross between them.
set(ZEVO_SANITIZE "" CACHE STRING
    "Sanitizers for every target, as -fsanitize= takes them (e.g. address,undefined or thread)")

if(ZEVO_SANITIZE)
  string(REPLACE "," ";" zevo_sanitizers "${ZEVO_SANITIZE}")
  if("thread" IN_LIST zevo_sanitizers AND "address" IN_LIST zevo_sanitizers)
    message(FATAL_ERROR "ZEVO_SANITIZE: thread and address cannot share one build")
  endif()
  message(STATUS "Sanitizers: ${ZEVO_SANITIZE}")
  add_compile_options(-fsanitize=${ZEVO_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ZEVO_SANITIZE})
  if("thread" IN_LIST zevo_sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns at every atomic_thread_fence that TSan does not model; they
    # come from Boost.Asio's headers, not from this project's code.
    add_compile_options(-Wno-tsan)
  endif()
  if("undefined" IN_LIST zevo_sanitizers)
    # Undefined behaviour fails the test that meets it instead of printing
    # a line that a passing run would hide.
    add_compile_options(-fno-sanitize-recover=all)
    add_link_options(-fno-sanitize-recover=all)
  endif()
endif()
