# Linux on 32-bit ARM (ARMv7 and later, hard-float), with Debian's g++-arm-linux-gnueabihf.
set(cross_triple arm-linux-gnueabihf)
set(cross_processor armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
