# What both mingw-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# (i686 or x86_64) before it includes this file.
set(CMAKE_SYSTEM_NAME Windows)
set(_mingw ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
# A cross-built Qt (scripts/windows-toolchain): its libraries, OpenSSL among
# them, are found only inside a search root.
if(KESTREL_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KESTREL_WINDOWS_QT})
    list(APPEND CMAKE_PREFIX_PATH ${KESTREL_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
