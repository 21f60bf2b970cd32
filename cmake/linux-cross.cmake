# Shared part of the cross-builds for ARM Linux with Debian's cross compilers: the toolchain file
# of each target sets PLOVEN_CROSS_TRIPLE, PLOVEN_CROSS_PROCESSOR and PLOVEN_DEB_ARCHITECTURE and
# includes this. The programs are linked fully static (the C library too), so that they run on
# any ARM Linux board, whatever C library it has, and under qemu-user without a sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PLOVEN_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${PLOVEN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PLOVEN_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${PLOVEN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(PLOVEN_FULLY_STATIC ON)
