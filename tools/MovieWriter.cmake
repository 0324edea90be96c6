# glimt_movie(<name> SOURCE <file.mvs>
#             [COMPRESSION none|zlib|lzma]   overrides the source's compression
#             [VERSION <n>]                  overrides the source's version byte
#             [SEARCH <folder>...]           folders of the files the source names
#             [DEPENDS <file>...])           files the source names (block files, images...)
#
# Makes ${PROJECT_BINARY_DIR}/generated/movies/<name>.zkt from a movie source at build time
# with the movie writer (tools/moviewriter) and leaves its path in GLIMT_MOVIE_FILE_<name>.
# The custom target glimt_movie_<name> builds it; fixture movies are never committed.
include_guard(GLOBAL)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(GLIMT_MOVIE_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "Python interpreter of the movie writer")
set(GLIMT_MOVIE_TOOL_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Folder of the movie writer")
file(GLOB movie_tool_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/moviewriter/*.py)
set(GLIMT_MOVIE_TOOL_SOURCES ${movie_tool_sources} CACHE INTERNAL "Sources of the movie writer")

function(glimt_movie name)
    cmake_parse_arguments(ARG "" "SOURCE;COMPRESSION;VERSION" "SEARCH;DEPENDS" ${ARGN})
    if(NOT ARG_SOURCE)
        message(FATAL_ERROR "glimt_movie(${name}): no SOURCE")
    endif()
    get_filename_component(source ${ARG_SOURCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(options)
    if(ARG_COMPRESSION)
        list(APPEND options --compression ${ARG_COMPRESSION})
    endif()
    if(ARG_VERSION)
        list(APPEND options --version ${ARG_VERSION})
    endif()
    foreach(folder IN LISTS ARG_SEARCH)
        list(APPEND options --search ${folder})
    endforeach()
    set(output ${PROJECT_BINARY_DIR}/generated/movies/${name}.zkt)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${GLIMT_MOVIE_TOOL_DIR} PYTHONDONTWRITEBYTECODE=1
            ${GLIMT_MOVIE_PYTHON} -m moviewriter make ${source} -o ${output} ${options}
        DEPENDS ${source} ${ARG_DEPENDS} ${GLIMT_MOVIE_TOOL_SOURCES}
        COMMENT "Writing movie ${name}"
        VERBATIM)
    add_custom_target(glimt_movie_${name} DEPENDS ${output})
    set(GLIMT_MOVIE_FILE_${name} ${output} PARENT_SCOPE)
endfunction()
