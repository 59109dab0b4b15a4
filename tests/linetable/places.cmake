# Compiles GameConfig.h as it stands, which must pass, and copies of it with
# one place of the game's command line changed, each of which the switch
# table's check must refuse.
# -DCOMPILER= -DFLAGS= (a list, with -I of SOURCES) -DSOURCES=<launcher/services> -DWORK=<scratch folder>
file(REMOVE_RECURSE "${WORK}")
file(READ "${SOURCES}/GameConfig.h" header)

# Compiles the header text in a folder of its own (its quoted include finds
# it there first) and sets result and output.
function(compile_header name text)
    set(folder "${WORK}/${name}")
    file(MAKE_DIRECTORY "${folder}")
    file(WRITE "${folder}/GameConfig.h" "${text}")
    file(WRITE "${folder}/check.cpp" "#include \"GameConfig.h\"\n")
    execute_process(COMMAND "${COMPILER}" ${FLAGS} -fsyntax-only "${folder}/check.cpp"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(result "${result}" PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()

compile_header(as-it-stands "${header}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "GameConfig.h does not compile as it stands:\n${output}")
endif()

# The place of a row of the table (its key), or of the password.
function(place_of key out)
    if(key STREQUAL "password")
        string(REGEX MATCH "passwordPlace = (-?[0-9]+)" found "${header}")
    else()
        string(REGEX MATCH "\"${key}\", -?[0-9]+, (-?[0-9]+)," found "${header}")
    endif()
    if(NOT found)
        message(FATAL_ERROR "the place of ${key} was not found in GameConfig.h")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Each case: a name, the row whose place changes (or the password) and its
# new place, a number or "@" and the row whose place it takes.
set(cases
    "two switches at one place|windowed_mode|@preload_objs"
    "the password at a switch's place|password|@preload_objs"
    "a switch at the password's place|unsleep_enable|@password"
    "a switch past the last place, one left empty|season|99"
    "a place below the first|widescreen_fix|-1"
    "a switch the game never saw now on the line, two at one place|safe_mode|@windowed_mode")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 key)
    list(GET parts 2 place)
    if(place MATCHES "^@(.*)")
        place_of("${CMAKE_MATCH_1}" place)
    endif()
    place_of("${key}" before)
    if(place STREQUAL before)
        message(FATAL_ERROR "${name}: ${key} stands at ${place} already")
    endif()
    if(key STREQUAL "password")
        string(REGEX REPLACE "passwordPlace = -?[0-9]+" "passwordPlace = ${place}" changed "${header}")
    else()
        string(REGEX REPLACE "(\"${key}\", -?[0-9]+, )-?[0-9]+," "\\1${place}," changed "${header}")
    endif()
    string(MAKE_C_IDENTIFIER "${name}" folder)
    compile_header("${folder}" "${changed}")
    if(result EQUAL 0)
        message(FATAL_ERROR "${name}: compiled")
    endif()
    if(NOT output MATCHES "static assertion failed: each place of the game's command line is taken by one switch or the password")
        message(FATAL_ERROR "${name}: the compile failed, but not at the switch table's check:\n${output}")
    endif()
    string(REGEX MATCHALL "error:" errors "${output}")
    list(LENGTH errors count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "${name}: more than the switch table's check failed:\n${output}")
    endif()
    message(STATUS "${name}: ${key} at ${place}, refused as it should be")
endforeach()
