# Linux on s390x, with Debian's g++-s390x-linux-gnu.
set(cross_triple s390x-linux-gnu)
set(cross_processor s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
