# glimt_abc_block(<name> SOURCES <file.gs>...
#                 [PARTS <file.gs>...]     files the sources include (script include "...")
#                 [NATIVE <header>...]     headers that declare the native classes and handlers
#                 [IMPORTS <block>...]     blocks whose declarations this one names
#                 [DEPENDS <block>...]     blocks this one depends on at load time (also imported)
#                 [TARGET <target>]        library that compiles the generated source
#                 [DEPS <target>...]       libraries the native headers need (without TARGET)
#                 [NAMESPACE <name>]       C++ namespace inside pondrak (default: <name>)
#                 [INTERPRETED])           methods without an asm body get bytecode, not C++ functions
#
# Compiles the declarations into a bytecode block and generates, in
# ${PROJECT_BINARY_DIR}/generated/abc/: <name>.abc (the block), <name>.abcs (its listing),
# <name>.stub (the 24-byte movie stub), and <name>.h / <name>.cpp (the descriptor, native
# tables, thunks and compiled-method declarations; include it as "abc/<name>.h").
# Without TARGET the source goes into a new static library glimt_abc_<name>. The path of the block
# file is left in GLIMT_ABC_FILE_<name> for tests that load it at run time, and in the global
# property of the same name for folders that are not below the one that declared the block.
#
# Subsystems that come before tools/ in the build include this file themselves:
#     include(${PROJECT_SOURCE_DIR}/tools/GlimtAbc.cmake)
include_guard(GLOBAL)

# The guard makes later includes return at once, so what the function needs is kept in the cache
# rather than in the variables of the first includer's directory.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(GLIMT_ABC_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "Python interpreter of the block toolchain")
set(GLIMT_ABC_TOOL_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Folder of the block toolchain")
file(GLOB tool_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/glimtabc/*.py)
# The toolchain reads the instruction set and the file format's constants from the engine's tables.
list(APPEND tool_sources ${CMAKE_CURRENT_LIST_DIR}/../vm/exec/Opcodes.def)
list(APPEND tool_sources ${CMAKE_CURRENT_LIST_DIR}/../vm/core/AbcFormat.def)
set(GLIMT_ABC_TOOL_SOURCES ${tool_sources} CACHE INTERNAL "Sources of the block toolchain")

function(glimt_abc_block name)
    cmake_parse_arguments(ARG "INTERPRETED" "TARGET;NAMESPACE" "SOURCES;PARTS;NATIVE;IMPORTS;DEPENDS;DEPS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "glimt_abc_block(${name}): no SOURCES")
    endif()
    if(NOT ARG_NAMESPACE)
        set(ARG_NAMESPACE ${name})
    endif()
    set(sources)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND sources ${source})
    endforeach()
    set_property(GLOBAL PROPERTY GLIMT_ABC_SOURCES_${name} ${sources})
    set_property(GLOBAL PROPERTY GLIMT_ABC_PARTS_${name} ${ARG_PARTS})
    set_property(GLOBAL PROPERTY GLIMT_ABC_NAMESPACE_${name} ${ARG_NAMESPACE})

    set(options)
    set(import_files)
    foreach(block IN LISTS ARG_IMPORTS ARG_DEPENDS)
        get_property(block_sources GLOBAL PROPERTY GLIMT_ABC_SOURCES_${block})
        if(NOT block_sources)
            message(FATAL_ERROR "glimt_abc_block(${name}): block ${block} is not declared before it")
        endif()
        foreach(file IN LISTS block_sources)
            list(APPEND options --import ${file})
            list(APPEND import_files ${file})
        endforeach()
        get_property(block_parts GLOBAL PROPERTY GLIMT_ABC_PARTS_${block})
        list(APPEND import_files ${block_parts})
    endforeach()
    foreach(block IN LISTS ARG_DEPENDS)
        get_property(block_namespace GLOBAL PROPERTY GLIMT_ABC_NAMESPACE_${block})
        list(APPEND options --dependency ${block_namespace})
    endforeach()
    if(ARG_INTERPRETED)
        list(APPEND options --interpreted)
    endif()
    foreach(header IN LISTS ARG_NATIVE)
        list(APPEND options --native-header ${header})
    endforeach()

    set(dir ${PROJECT_BINARY_DIR}/generated/abc)
    set(outputs ${dir}/${name}.abc ${dir}/${name}.abcs ${dir}/${name}.stub ${dir}/${name}.h ${dir}/${name}.cpp)
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${GLIMT_ABC_TOOL_DIR} PYTHONDONTWRITEBYTECODE=1 ${GLIMT_ABC_PYTHON} -m glimtabc compile
            ${sources} ${options} --name ${name} --namespace ${ARG_NAMESPACE}
            --out ${dir}/${name}.abc --listing ${dir}/${name}.abcs --stub ${dir}/${name}.stub
            --cpp-header ${dir}/${name}.h --cpp-source ${dir}/${name}.cpp
        DEPENDS ${sources} ${ARG_PARTS} ${import_files} ${GLIMT_ABC_TOOL_SOURCES}
        COMMENT "Compiling bytecode block ${name}"
        VERBATIM)
    add_custom_target(glimt_abc_${name}_files DEPENDS ${outputs})
    set(GLIMT_ABC_FILE_${name} ${dir}/${name}.abc PARENT_SCOPE)
    set_property(GLOBAL PROPERTY GLIMT_ABC_FILE_${name} ${dir}/${name}.abc)

    if(ARG_TARGET)
        target_sources(${ARG_TARGET} PRIVATE ${dir}/${name}.cpp)
        target_include_directories(${ARG_TARGET} PUBLIC ${PROJECT_BINARY_DIR}/generated)
        add_dependencies(${ARG_TARGET} glimt_abc_${name}_files)
    else()
        add_library(glimt_abc_${name} STATIC ${dir}/${name}.cpp)
        target_include_directories(glimt_abc_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(glimt_abc_${name} PUBLIC ${ARG_DEPS})
        add_dependencies(glimt_abc_${name} glimt_abc_${name}_files)
    endif()
endfunction()
