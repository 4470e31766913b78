# The exports every module on the base-class layer shares (src/common/ModuleExports.cpp).
set(LUMAPLAY_MODULE_EXPORTS ${CMAKE_SOURCE_DIR}/src/common/ModuleExports.cpp)

# lumaplay_filter_module(<name> [FOLDERS folder...] LIBS lib...): a filter module from the
# sources of the current folder and of the named subfolders. Everything but module.cpp and the
# resources goes into <name>_core, a static library that the module and white-box tests link;
# module.cpp (template table, setup data), the shared exports and the .rc files go into the
# module itself.
function(lumaplay_filter_module name)
    cmake_parse_arguments(F "" "" "FOLDERS;LIBS" ${ARGN})
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(folder ${F_FOLDERS})
        list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    endforeach()
    set(core_sources)
    set(resources)
    foreach(dir ${dirs})
        file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND core_sources ${found})
        file(GLOB found CONFIGURE_DEPENDS ${dir}/*.rc)
        list(APPEND resources ${found})
    endforeach()
    list(REMOVE_ITEM core_sources ${CMAKE_CURRENT_SOURCE_DIR}/module.cpp)
    add_library(${name}_core STATIC ${core_sources})
    target_include_directories(${name}_core PUBLIC ${dirs} ${CMAKE_SOURCE_DIR}/src/include)
    target_link_libraries(${name}_core PUBLIC baseclasses ${F_LIBS})
    lumaplay_module(${name} .ax ${name}.def module.cpp ${LUMAPLAY_MODULE_EXPORTS} ${resources})
    target_link_libraries(${name} PRIVATE ${name}_core)
endfunction()
