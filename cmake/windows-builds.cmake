# Cross-built with mingw-w64 from the same sources: i686 is the product
# (compile and link only), x86_64 runs its tests under wine64
# (`ctest --test-dir <build>/win64`). With a cross-built Qt for the
# architecture (scripts/windows-toolchain) the tree is the whole program,
# launcher included; without one, only the platform layer and the starter.
include(ExternalProject)
find_program(KESTREL_MINGW_I686 i686-w64-mingw32-g++-posix)
find_program(KESTREL_MINGW_X86_64 x86_64-w64-mingw32-g++-posix)
set(KESTREL_WINDOWS_QT_I686 "/opt/kestrel/qt5-mingw-i686" CACHE PATH "static Qt for i686 Windows (scripts/windows-toolchain)")
set(KESTREL_WINDOWS_QT_X86_64 "/opt/kestrel/qt5-mingw-x86_64" CACHE PATH "static Qt for x86_64 Windows (scripts/windows-toolchain)")
set(KESTREL_WIN64_LAUNCHER OFF CACHE INTERNAL "build/win64 holds the Windows launcher")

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
    if(NOT _have)
        message(WARNING "mingw-w64 for ${_arch} not found: the ${_dir} build is skipped")
        continue()
    endif()
    if(_qt AND EXISTS ${_qt}/lib/cmake/Qt5Widgets/Qt5WidgetsConfig.cmake)
        set(_args -DKESTREL_PLATFORM_ONLY=OFF -DKESTREL_WINDOWS_QT=${_qt} -DKESTREL_BUILD_BENCH=${KESTREL_BUILD_BENCH})
        if(_arch STREQUAL "x86_64")
            set(KESTREL_WIN64_LAUNCHER ON CACHE INTERNAL "build/win64 holds the Windows launcher")
        endif()
    else()
        message(STATUS "no Qt for ${_arch} Windows in '${_qt}' (scripts/windows-toolchain ${_arch}): ${_dir} builds the platform layer and the starter only")
        set(_args -DKESTREL_PLATFORM_ONLY=ON)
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
            -DKESTREL_BUILD_TESTS=${KESTREL_BUILD_TESTS}
            -DKESTREL_WINE_RUN=${CMAKE_SOURCE_DIR}/scripts/wine-run
        BUILD_ALWAYS 1
        INSTALL_COMMAND ""
        USES_TERMINAL_BUILD 0)
endforeach()
