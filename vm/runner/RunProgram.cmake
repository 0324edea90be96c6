# Runs one block with glimt_run and compares what it prints with the expected file.
#   cmake -DRUNNER=<glimt_run> -DBLOCK=<file.abc> -DEXPECTED=<file> [-DSTATUS=<exit status>]
#         [-DFUNCTION=<name>] [-DEXPECTED_TEXT=<text>] [-DEXPECTED_PATTERN=<regex>] [-DOPTIONS=<words>]
#         -P RunProgram.cmake
# With STATUS other than 0 the expected file holds text that the error output must contain;
# EXPECTED_TEXT gives that text in place of a file. EXPECTED_PATTERN is a regular expression
# the output must match, for output that varies from run to run. FUNCTION names the function to run.
# OPTIONS holds, separated by spaces, the runner's options and NAME=VALUE settings of its
# environment.
if(NOT DEFINED STATUS)
    set(STATUS 0)
endif()
separate_arguments(words UNIX_COMMAND "${OPTIONS}")
set(environment)
set(options)
foreach(word IN LISTS words)
    if(word MATCHES "^[A-Z_]+=")
        list(APPEND environment ${word})
    else()
        list(APPEND options ${word})
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${RUNNER} ${options} ${BLOCK} ${FUNCTION}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(DEFINED EXPECTED_TEXT)
    set(expected "${EXPECTED_TEXT}")
elseif(DEFINED EXPECTED_PATTERN)
    set(expected "")
else()
    file(READ ${EXPECTED} expected)
endif()
if(NOT status EQUAL STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\noutput: ${output}\nerrors: ${errors}")
endif()
if(DEFINED EXPECTED_PATTERN)
    if(NOT output MATCHES "${EXPECTED_PATTERN}")
        message(FATAL_ERROR "output:\n${output}\ndoes not match:\n${EXPECTED_PATTERN}\nerrors: ${errors}")
    endif()
elseif(STATUS EQUAL 0)
    if(NOT output STREQUAL expected)
        message(FATAL_ERROR "output:\n${output}\nexpected:\n${expected}\nerrors: ${errors}")
    endif()
else()
    string(STRIP "${expected}" expected)
    string(FIND "${errors}" "${expected}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "error output:\n${errors}\ndoes not contain:\n${expected}")
    endif()
endif()
