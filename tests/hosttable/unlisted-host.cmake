# Compiles HostSettings.cpp against a copy of its header whose enum has a host
# without a row. Passes when the compiler refuses it at the table's check.
# -DCOMPILER= -DFLAGS= (a list) -DSOURCES=<launcher/services> -DWORK=<scratch folder>
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${SOURCES}/HostSettings.h" header)
string(REGEX REPLACE "(enum class Host[ \t\n]*[{][^}]*\n)([ \t]*)count" "\\1\\2Unlisted,\n\\2count" changed "${header}")
if(changed STREQUAL header)
    message(FATAL_ERROR "HostSettings::Host has no count as its last value: no host could be added")
endif()
file(WRITE "${WORK}/HostSettings.h" "${changed}")
# Beside the changed header, which its quoted include finds first.
file(COPY "${SOURCES}/HostSettings.cpp" DESTINATION "${WORK}")

execute_process(COMMAND "${COMPILER}" ${FLAGS} -fsyntax-only "${WORK}/HostSettings.cpp"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "a host without a row in the host table compiled")
endif()
if(NOT output MATCHES "static assertion failed: the host table has a row for each host")
    message(FATAL_ERROR "the compile failed, but not at the host table's check:\n${output}")
endif()
string(REGEX MATCHALL "error:" errors "${output}")
list(LENGTH errors count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "more than the host table's check failed:\n${output}")
endif()
message(STATUS "refused as it should be:\n${output}")
