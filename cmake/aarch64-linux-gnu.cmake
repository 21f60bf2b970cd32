# Cross-builds the programs for 64-bit ARM Linux (ARMv8, Debian's arm64).
set(PLOVEN_CROSS_TRIPLE aarch64-linux-gnu)
set(PLOVEN_CROSS_PROCESSOR aarch64)
set(PLOVEN_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
