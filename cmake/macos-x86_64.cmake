# macOS on Intel Macs, with Zig.
set(zig_target x86_64-macos)
set(cross_processor x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
