# The project's own warnings, also for the C stand-ins that take nothing else
# of kestrel_options. Third-party and toolkit headers come in as system
# includes (imported targets), so they never count.
add_library(kestrel_warnings INTERFACE)
target_compile_options(kestrel_warnings INTERFACE -Wall -Wextra)
if(KESTREL_WERROR)
    target_compile_options(kestrel_warnings INTERFACE -Werror)
endif()

# The product's own targets (the platform layer, the starter, the launcher and
# its libraries) take stricter warnings on top. The suites do not: GCC's
# -Wnull-dereference fires inside the toolkit's inline code (QVector's copy,
# QWidget::testAttribute) that several suites inline.
add_library(kestrel_strict INTERFACE)
set(_strict_warnings -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic -Wcast-qual
    -Wnull-dereference -Wduplicated-cond -Wlogical-op -Wimplicit-fallthrough -Wformat=2)
target_compile_options(kestrel_strict INTERFACE $<$<COMPILE_LANGUAGE:CXX>:${_strict_warnings}>)

# Settings shared by every target, tests included.
add_library(kestrel_options INTERFACE)
target_link_libraries(kestrel_options INTERFACE kestrel_warnings)
target_compile_definitions(kestrel_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(KESTREL_TEST_HOOKS)
    target_compile_definitions(kestrel_options INTERFACE KESTREL_TEST_HOOKS)
endif()
if(KESTREL_SANITIZE)
    target_compile_options(kestrel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kestrel_options INTERFACE -fsanitize=address,undefined)
    # The instrumentation hides from GCC which fields are set, so it warns of
    # maybe-uninitialized ones in the standard library's templates (std::regex,
    # std::function); the other trees keep the warning.
    target_compile_options(kestrel_options INTERFACE -Wno-maybe-uninitialized)
endif()
# Q_ASSERT is compiled out wherever the toolkit defines QT_NO_DEBUG, in every
# build type but Debug.
if(KESTREL_ASSERTS)
    target_compile_definitions(kestrel_options INTERFACE QT_FORCE_ASSERTS)
endif()

# Adds all *.cpp/*.h of a folder to a target, so new files need no list edits.
function(kestrel_glob_sources target dir)
    file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    target_sources(${target} PRIVATE ${_src})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/subdirs.cmake)

# A Windows release program ships stripped; its debug information stays
# beside it as <program>.debug, which a debugger finds through the program's
# debug link.
function(kestrel_strip_release target)
    if(WIN32 AND CMAKE_OBJCOPY AND CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
            COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
                    $<TARGET_FILE:${target}>
            VERBATIM)
    endif()
endfunction()
