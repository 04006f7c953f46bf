# Linux on i686, with Debian's g++-i686-linux-gnu.
set(cross_triple i686-linux-gnu)
set(cross_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
