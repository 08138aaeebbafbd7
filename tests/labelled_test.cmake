# labelled_test: every test of the suite is added through here, with its kind as a
# ctest label and a timeout, so that `ctest -L unit` picks the quick ones and a hang
# names itself instead of holding the run until CI gives up.
#
#   labelled_test(NAME LABEL kind [TIMEOUT seconds] [COMMAND cmd args...] [PROPERTIES name value...])
#
# Without COMMAND, NAME is a GoogleTest executable whose tests are discovered, each
# with the label and the timeout; with COMMAND, NAME is the one test that runs it.
# The kinds:
#   unit        the code called in the test's own process; the whole kind runs in seconds
#   end-to-end  the built programs run in temporary folders, sandboxes and contests included
#   package     the Debian package built from the sources and checked
#   judges      the exports imported and judged by the real judges (configured with DUODIGIT_PEERS)
# Each kind has a timeout well above its slowest test on a loaded machine.
set(LABELLED_TEST_KINDS unit end-to-end package judges)
set(LABELLED_TEST_TIMEOUT_unit 60)
set(LABELLED_TEST_TIMEOUT_end-to-end 300)
set(LABELLED_TEST_TIMEOUT_package 900)
set(LABELLED_TEST_TIMEOUT_judges 3600)

function(labelled_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;TIMEOUT" "COMMAND;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "labelled_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_LABEL IN_LIST LABELLED_TEST_KINDS)
    message(FATAL_ERROR "labelled_test(${name}): LABEL must be one of ${LABELLED_TEST_KINDS}, not '${arg_LABEL}'")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${LABELLED_TEST_TIMEOUT_${arg_LABEL}})
  endif()
  set(properties LABELS ${arg_LABEL} TIMEOUT ${arg_TIMEOUT} ${arg_PROPERTIES})
  if(arg_COMMAND)
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()
