# Cross toolchain: 64-bit Windows binaries built with mingw-w64, run under 64-bit Wine. This
# tree builds the filters, graphplay.exe and the filters' tests for 64-bit DirectShow hosts.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
