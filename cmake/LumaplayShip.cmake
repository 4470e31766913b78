# What the shipped modules carry and how they are shipped.
#
# The generated version header (LUMAPLAY_VERSION_TEXT, LUMAPLAY_PRODUCT_LINE) for resources.
set(LUMAPLAY_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumaplay_version.h.in
    ${LUMAPLAY_GENERATED_DIR}/lumaplay_version.h @ONLY)
# FILEVERSION takes four numbers: 1.1 -> 1,1,0,0.
foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
        set(PROJECT_VERSION_${part} 0)
    endif()
endforeach()
set(LUMAPLAY_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")

# The folder of the shipped files: each module stripped, its debug information beside it.
set(LUMAPLAY_SHIP_DIR ${CMAKE_BINARY_DIR}/ship)
file(MAKE_DIRECTORY ${LUMAPLAY_SHIP_DIR})

# lumaplay_ship(<target> <description> [SELF_REGISTER] [FOLDER <sub>]): gives the module its
# version record and, after each link, writes ship/[<sub>/]<file> (no debug sections, with a
# link to its debug file) and its <file>.debug beside it. The tests run the unstripped module in
# bin/ (or bin/<sub>/); the code is the same.
function(lumaplay_ship target description)
    cmake_parse_arguments(S "SELF_REGISTER" "FOLDER" "" ${ARGN})
    get_target_property(suffix ${target} SUFFIX)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(LUMAPLAY_FILE ${name}${suffix})
    set(LUMAPLAY_INTERNAL ${target})
    set(LUMAPLAY_DESCRIPTION "${description}")
    set(LUMAPLAY_EXTRA_VALUES "")
    if(S_SELF_REGISTER)
        set(LUMAPLAY_EXTRA_VALUES "            VALUE \"OLESelfRegister\", \"\"")
    endif()
    set(rc ${LUMAPLAY_GENERATED_DIR}/${target}_version.rc)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    target_include_directories(${target} PRIVATE ${LUMAPLAY_GENERATED_DIR})
    # A DLL of the GUI subsystem, like every module a Windows host loads.
    target_link_options(${target} PRIVATE -Wl,--subsystem,windows)
    set(ship_dir ${LUMAPLAY_SHIP_DIR})
    if(S_FOLDER)
        set(ship_dir ${LUMAPLAY_SHIP_DIR}/${S_FOLDER})
        file(MAKE_DIRECTORY ${ship_dir})
    endif()
    set(shipped ${ship_dir}/${LUMAPLAY_FILE})
    add_custom_command(OUTPUT ${shipped} ${shipped}.debug
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${LUMAPLAY_FILE}.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${LUMAPLAY_FILE}.debug
            $<TARGET_FILE:${target}> ${LUMAPLAY_FILE}
        DEPENDS ${target}
        WORKING_DIRECTORY ${ship_dir}
        COMMENT "Shipping ${LUMAPLAY_FILE}: stripped, debug information beside it"
        VERBATIM)
    add_custom_target(ship_${target} ALL DEPENDS ${shipped} ${shipped}.debug)
endfunction()
