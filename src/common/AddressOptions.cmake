# The address options (source and interface of a reception), shared by the source filter and
# the plug-in. Included from the top level; the natively built table test is in tests/native.
add_library(address_options STATIC ${CMAKE_CURRENT_LIST_DIR}/AddressOptions.cpp)
target_include_directories(address_options PUBLIC ${CMAKE_CURRENT_LIST_DIR})
