# Which builds of `make check` run a test, said by its labels. The suite
# runs in three builds, and the labels choose a test's builds:
#
#   unit        in the test's own process, or a look at a built file: runs
#               in every build (plain, ASan+UBSan, TSan). The default.
#   end_to_end  the built programs as processes of their own, or driven by
#               another tool (node, tshark, a browser, PostgreSQL): runs in
#               the plain build, and in a sanitizer build only where one of
#               the next two says so.
#   memory      buffers and lifetimes that ASan and UBSan should watch: the
#               ASan+UBSan build runs it too.
#   threads     threads whose races TSan should watch: the TSan build runs
#               it too.
#   slow        long waits in real time or heavy peers (network namespaces,
#               loss, a browser, PostgreSQL, thousands of threads, another
#               BACnet stack): runs once, in the plain build, whatever else
#               it carries.
#
# The Makefile's ASAN_TESTS and TSAN_TESTS are these rules as ctest label
# selections, and tools/check-test-stages.sh fails `make check` where a test
# carries neither `unit` nor `end_to_end`, or where no build selects it.
#
# Tests heavy on the CPU say so with the property PROCESSORS, so that
# `ctest -j` counts them as that many jobs; tests that share something of
# the machine (the Debian package database) hold a RESOURCE_LOCK.

set(zevo_test_kinds unit end_to_end)

# zevo_test_labels(OUT_VAR [LABELS label...]): the labels as given, with
# `unit` in front when they name no kind.
function(zevo_test_labels out_var)
  set(labels ${ARGN})
  set(kind_given FALSE)
  foreach(kind IN LISTS zevo_test_kinds)
    if(kind IN_LIST labels)
      set(kind_given TRUE)
    endif()
  endforeach()
  if(NOT kind_given)
    list(PREPEND labels unit)
  endif()
  set(${out_var} "${labels}" PARENT_SCOPE)
endfunction()

# zevo_add_test(NAME name COMMAND command... [LABELS label...]
#               [other add_test arguments])
# Further properties go on in set_tests_properties, as for add_test.
function(zevo_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "LABELS")
  add_test(NAME ${arg_NAME} ${arg_UNPARSED_ARGUMENTS})
  zevo_test_labels(labels ${arg_LABELS})
  set_tests_properties(${arg_NAME} PROPERTIES LABELS "${labels}")
endfunction()

# The arguments of gtest_discover_tests that zevo_discover_tests passes on
# (TEST_FILTER, TEST_LIST and PROPERTIES are its own).
set(zevo_gtest_keywords
  EXTRA_ARGS WORKING_DIRECTORY TEST_PREFIX TEST_SUFFIX DISCOVERY_TIMEOUT
  DISCOVERY_MODE XML_OUTPUT_DIR)

# zevo_discover_tests(TARGET [LABELS label...]
#                     [CASES gtest-filter LABELS label... [PROPERTIES ...]]...
#                     [PROPERTIES property value...]
#                     [other gtest_discover_tests arguments])
#
# The cases of a GoogleTest executable, each a CTest test. The labels and
# properties in front are those of every case that no CASES group matches;
# a CASES group (a --gtest_filter pattern: `Suite.*:Other.Case`) gives its
# cases labels and properties of their own. The groups must not overlap.
# Property values are single words (a list would lose its semicolons).
function(zevo_discover_tests target)
  # Split the arguments into the front part and the CASES groups.
  set(group 0)
  set(part_0 "")
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "CASES")
      math(EXPR group "${group} + 1")
      set(part_${group} "")
    else()
      list(APPEND part_${group} "${arg}")
    endif()
  endforeach()

  cmake_parse_arguments(front "" "" "LABELS;PROPERTIES;${zevo_gtest_keywords}" ${part_0})
  # Whatever is not LABELS or PROPERTIES goes to every gtest_discover_tests
  # call as it came.
  set(common_arguments "")
  foreach(keyword IN LISTS zevo_gtest_keywords)
    if(DEFINED front_${keyword})
      list(APPEND common_arguments ${keyword} ${front_${keyword}})
    endif()
  endforeach()
  if(front_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zevo_discover_tests(${target}): unknown arguments ${front_UNPARSED_ARGUMENTS}")
  endif()
  set(other_cases "")
  if(group GREATER 0)
    foreach(index RANGE 1 ${group})
      list(POP_FRONT part_${index} filter)
      cmake_parse_arguments(cases "" "" "LABELS;PROPERTIES" ${part_${index}})
      if(cases_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zevo_discover_tests(${target}): CASES ${filter} takes only LABELS and PROPERTIES")
      endif()
      zevo_discover_labelled_cases(${target} ${index} "${filter}" "${cases_LABELS}" "${cases_PROPERTIES}"
        ${common_arguments})
      string(APPEND other_cases ":${filter}")
    endforeach()
    string(SUBSTRING "${other_cases}" 1 -1 other_cases)
    set(other_filter "*-${other_cases}")
  else()
    set(other_filter "")
  endif()
  zevo_discover_labelled_cases(${target} 0 "${other_filter}" "${front_LABELS}" "${front_PROPERTIES}"
    ${common_arguments})
endfunction()

# One gtest_discover_tests call and its labels. A list cannot pass through
# gtest_discover_tests' PROPERTIES (its semicolons are lost on the way), so
# the labels are set by a script of their own that CTest reads after the
# cases are discovered, through the TEST_LIST variable they are named in.
function(zevo_discover_labelled_cases target index filter labels properties)
  zevo_test_labels(labels ${labels})
  set(list_var zevo_${target}_cases_${index})
  if(filter)
    set(filter_arguments TEST_FILTER "${filter}")
  else()
    set(filter_arguments "")
  endif()
  gtest_discover_tests(${target} ${ARGN} ${filter_arguments} TEST_LIST ${list_var}
    PROPERTIES ${properties})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_labels.cmake)
  file(WRITE ${script}
    "if(${list_var})\n"
    "  set_tests_properties(\${${list_var}} PROPERTIES LABELS [==[${labels}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
