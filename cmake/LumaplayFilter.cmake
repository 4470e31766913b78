# The exports every module on the base-class layer shares (src/common/ModuleExports.cpp).
set(LUMAPLAY_MODULE_EXPORTS ${CMAKE_SOURCE_DIR}/src/common/ModuleExports.cpp)

# lumaplay_filter_module(<name>): a filter module from the sources of the current folder.
# Everything but module.cpp and the resources goes into <name>_core, a static library that
# the module and white-box tests link; module.cpp (template table, setup data), the shared
# exports and <name>.rc go into the module itself.
function(lumaplay_filter_module name)
    file(GLOB core_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(REMOVE_ITEM core_sources ${CMAKE_CURRENT_SOURCE_DIR}/module.cpp)
    file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.rc)
    add_library(${name}_core STATIC ${core_sources})
    target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_SOURCE_DIR}/src/include)
    target_link_libraries(${name}_core PUBLIC baseclasses ${ARGN})
    lumaplay_module(${name} .ax ${name}.def module.cpp ${LUMAPLAY_MODULE_EXPORTS} ${resources})
    target_link_libraries(${name} PRIVATE ${name}_core)
endfunction()
