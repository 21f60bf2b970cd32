# Cross-builds the programs for 32-bit ARM Linux with hardware floating point (ARMv7, Debian's
# armhf).
set(PLOVEN_CROSS_TRIPLE arm-linux-gnueabihf)
set(PLOVEN_CROSS_PROCESSOR arm)
set(PLOVEN_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
