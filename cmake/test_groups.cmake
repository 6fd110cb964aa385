# Registers a GoogleTest binary's tests with CTest in small groups, each group one process:
# starting a test binary (dynamic libraries, the GL driver, the sanitizers' start and leak
# check) cost more than most tests themselves, most of all under the sanitizers. The tests of
# a suite run together, at most GROUP_SIZE a process; a test named in LONG_TESTS runs alone
# so that it starts first and no group waits behind it. A group of one keeps the test's own
# name; a suite in one group is named for the suite, in several "Suite#1", "Suite#2", ...
#
# Run by cmake -P after the binary is built:
#   -D TEST_EXECUTABLE=... -D TEST_WORKING_DIR=... -D TEST_LABEL=... -D TEST_TIMEOUT=...
#   -D LONG_TESTS=<file: a test name first on each line, # for comments>
#   -D GROUP_SIZE=... -D CTEST_FILE=<the file to write>
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT 60
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

set(long_tests "")
if(EXISTS "${LONG_TESTS}")
  file(STRINGS "${LONG_TESTS}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^# \t]+)")
      list(APPEND long_tests "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

# The listing: "Suite." lines (a typed or parameterised suite adds "  # ..."), then each
# test indented by two spaces (a parameterised one adds "  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(suites "")
foreach(line IN LISTS listing)
  string(REGEX REPLACE "  #.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND suites "${suite}")
    set(tests_${key} "")
  elseif(line MATCHES "^  ([^ ]+)$")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      list(APPEND tests_${key} "${suite}.${test}")
    endif()
  endif()
endforeach()

set(script "")
function(add_group name filter single)
  string(APPEND script "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
  set(properties "TIMEOUT ${TEST_TIMEOUT} LABELS [==[${TEST_LABEL}]==] WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]")
  # A skip marks the whole CTest entry skipped, a failure beside it included: only a test
  # alone may say so.
  if(single)
    string(APPEND properties " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(grouped "")
  foreach(test IN LISTS tests_${key})
    if(test IN_LIST long_tests)
      add_group("${test}" "${test}" TRUE)
    else()
      list(APPEND grouped "${test}")
    endif()
  endforeach()
  list(LENGTH grouped count)
  if(count EQUAL 0)
    continue()
  elseif(count EQUAL 1)
    add_group("${grouped}" "${grouped}" TRUE)
    continue()
  endif()
  math(EXPR parts "(${count} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
  math(EXPR last "${parts} - 1")
  foreach(part RANGE ${last})
    math(EXPR first "${part} * ${GROUP_SIZE}")
    list(SUBLIST grouped ${first} ${GROUP_SIZE} members)
    list(JOIN members ":" filter)
    if(parts EQUAL 1)
      set(name "${suite}")
    else()
      math(EXPR number "${part} + 1")
      set(name "${suite}#${number}")
    endif()
    list(LENGTH members size)
    if(size EQUAL 1)
      add_group("${members}" "${filter}" TRUE)
    else()
      add_group("${name}" "${filter}" FALSE)
    endif()
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
