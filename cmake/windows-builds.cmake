# Cross-built with mingw-w64 from the same sources: i686 (build/win32) is the
# product, and its suites and the Windows end-to-end runs run under the 32-bit
# wine loader. A kernel without 32-bit emulation cannot start that loader:
# there the i686 tree is compiled and linked only, and the x86_64 tree
# (build/win64) runs the same suites under wine64 in its stead; where the
# 32-bit loader runs, no x86_64 tree is built. With a cross-built Qt for the
# architecture (scripts/windows-toolchain) a tree is the whole program,
# launcher included; without one, only the platform layer and the starter.
include(ExternalProject)
find_program(KESTREL_MINGW_I686 i686-w64-mingw32-g++-posix)
find_program(KESTREL_MINGW_X86_64 x86_64-w64-mingw32-g++-posix)
set(KESTREL_WINDOWS_QT_I686 "/opt/kestrel/qt5-mingw-i686" CACHE PATH "static Qt for i686 Windows (scripts/windows-toolchain)")
set(KESTREL_WINDOWS_QT_X86_64 "/opt/kestrel/qt5-mingw-x86_64" CACHE PATH "static Qt for x86_64 Windows (scripts/windows-toolchain)")

# Asked at every configure: the same clone may move to another machine.
execute_process(COMMAND /usr/lib/wine/wine --version RESULT_VARIABLE _wine32 OUTPUT_QUIET ERROR_QUIET)
if(_wine32 EQUAL 0)
    set(KESTREL_WINE_ARCH i686)
else()
    set(KESTREL_WINE_ARCH x86_64)
    message(STATUS "the 32-bit wine loader does not run here (not installed, or a kernel without 32-bit "
                   "emulation): the x86_64 tree runs the Windows suites under wine64 in place of the i686 one")
endif()
# The Windows tree whose programs the end-to-end runs start under wine, when it holds the launcher.
set(KESTREL_WINE_LAUNCHER_DIR "" CACHE INTERNAL "bin folder of the Windows tree that runs under wine")

foreach(_arch i686 x86_64)
    if(_arch STREQUAL "i686")
        set(_dir win32)
        set(_have ${KESTREL_MINGW_I686})
        set(_qt ${KESTREL_WINDOWS_QT_I686})
    else()
        set(_dir win64)
        set(_have ${KESTREL_MINGW_X86_64})
        set(_qt ${KESTREL_WINDOWS_QT_X86_64})
    endif()
    set(_runs OFF)
    if(_arch STREQUAL KESTREL_WINE_ARCH)
        set(_runs ON)
    elseif(_arch STREQUAL "x86_64")
        continue()
    endif()
    if(NOT _have)
        message(WARNING "mingw-w64 for ${_arch} not found: the ${_dir} build is skipped")
        continue()
    endif()
    if(_qt AND EXISTS ${_qt}/lib/cmake/Qt5Widgets/Qt5WidgetsConfig.cmake)
        # The benchmarks are run natively; nothing runs a Windows one.
        set(_args -DKESTREL_PLATFORM_ONLY=OFF -DKESTREL_WINDOWS_QT=${_qt} -DKESTREL_BUILD_BENCH=OFF)
        if(_runs)
            set(KESTREL_WINE_LAUNCHER_DIR ${CMAKE_BINARY_DIR}/${_dir}/bin CACHE INTERNAL "bin folder of the Windows tree that runs under wine")
        endif()
    else()
        message(STATUS "no Qt for ${_arch} Windows in '${_qt}' (scripts/windows-toolchain ${_arch}): ${_dir} builds the platform layer and the starter only")
        set(_args -DKESTREL_PLATFORM_ONLY=ON)
    endif()
    # Suites only in the tree that runs them.
    set(_tests OFF)
    if(_runs)
        set(_tests ${KESTREL_BUILD_TESTS})
    endif()
    set(_exclude ON)
    if(KESTREL_WINDOWS_IN_ALL)
        set(_exclude OFF)
    endif()
    ExternalProject_Add(kestrel_${_dir}
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${CMAKE_BINARY_DIR}/${_dir}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-${_arch}.cmake
            -DCMAKE_BUILD_TYPE=Release
            ${_args}
            -DKESTREL_TEST_HOOKS=${KESTREL_TEST_HOOKS}
            -DKESTREL_WERROR=${KESTREL_WERROR}
            -DKESTREL_BUILD_TESTS=${_tests}
            -DKESTREL_UNITY_BUILD=${KESTREL_UNITY_BUILD}
            -DKESTREL_WINE_RUN=${CMAKE_SOURCE_DIR}/scripts/wine-run
        EXCLUDE_FROM_ALL ${_exclude}
        BUILD_ALWAYS 1
        INSTALL_COMMAND ""
        USES_TERMINAL_BUILD 0)
endforeach()
