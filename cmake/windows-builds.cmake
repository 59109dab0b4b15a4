# The Win32 backend and the starter, cross-built with mingw-w64 from the same
# sources: i686 is the product (compile and link only), x86_64 runs its tests
# under wine64 (`ctest --test-dir <build>/win64`).
include(ExternalProject)
find_program(KESTREL_MINGW_I686 i686-w64-mingw32-g++-posix)
find_program(KESTREL_MINGW_X86_64 x86_64-w64-mingw32-g++-posix)

foreach(_arch i686 x86_64)
    if(_arch STREQUAL "i686")
        set(_dir win32)
        set(_have ${KESTREL_MINGW_I686})
    else()
        set(_dir win64)
        set(_have ${KESTREL_MINGW_X86_64})
    endif()
    if(NOT _have)
        message(WARNING "mingw-w64 for ${_arch} not found: the ${_dir} build is skipped")
        continue()
    endif()
    ExternalProject_Add(kestrel_${_dir}
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${CMAKE_BINARY_DIR}/${_dir}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-${_arch}.cmake
            -DCMAKE_BUILD_TYPE=Release
            -DKESTREL_PLATFORM_ONLY=ON
            -DKESTREL_TEST_HOOKS=${KESTREL_TEST_HOOKS}
            -DKESTREL_BUILD_TESTS=${KESTREL_BUILD_TESTS}
            -DKESTREL_WINE_RUN=${CMAKE_SOURCE_DIR}/scripts/wine-run
        BUILD_ALWAYS 1
        INSTALL_COMMAND ""
        USES_TERMINAL_BUILD 0)
endforeach()
