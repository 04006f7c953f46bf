# macOS on Apple silicon Macs, with Zig.
set(zig_target aarch64-macos)
set(cross_processor arm64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
