# Shared build settings and the functions every subsystem folder uses.

find_program(GLIMT_CCACHE ccache)
# A folder configured with CCACHE_DISABLE set (a CI run on a new machine, see scripts/test.sh)
# compiles without the cache and without the launcher: cmake -E env and ccache cost about a
# fifth of a second of processor time at each start, paid by every compilation of the build.
if(GLIMT_CCACHE AND "$ENV{CCACHE_DISABLE}" STREQUAL "")
    # The base directory makes cache entries independent of where the clone lives,
    # so a fresh clone in another folder reuses what an earlier build compiled.
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros ${GLIMT_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# The build-time tools and fixture scripts run on the system's Python, for which the install
# script adds the modules they use; a version manager's wrapper earlier on PATH would cost
# seconds per run and may lack those modules.
if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -fno-strict-aliasing)
if(GLIMT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # Executables at a fixed address: an instrumented test binary holds over a million absolute
    # pointers, which a position-independent one relocates at every start (about half a second,
    # paid by each test shard and each program a test runs).
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
    add_compile_definitions(GLIMT_SANITIZE=1)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # The collector's conservative stack pinning reads the count word of whatever a stack
        # word points at, a freed item included, through its object class: clang's vptr check
        # reports every such read.
        add_compile_options(-fno-sanitize=vptr)
    endif()
endif()
if(GLIMT_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(GLIMT_SANITIZE_THREAD=1)
endif()

# Unity builds: each library and test binary compiles its sources in batches of a few files per
# compiler run, so the headers every file of a library shares (the core's, GoogleTest's) are
# parsed and their inline functions compiled once per batch instead of once per file. This is
# most of a cold build's time. Files of one target must then keep their file-local names apart
# (a file that cannot is marked SKIP_UNITY_BUILD_INCLUSION). Incremental builds recompile a
# whole batch for one changed file, so the option is off by default and on in scripts/build.sh.
option(GLIMT_UNITY_BUILD "Compile the sources of each library and test binary in batches" OFF)
# A library file is mostly the shared headers (parsing them is nine tenths of a batch's compile
# time), so libraries take larger batches; a test file's own code generation dominates its
# batch, so test binaries keep smaller ones that spread over the cores.
set(GLIMT_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch of a test binary")
set(GLIMT_LIBRARY_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch of a library")
# glimt_unity(<target> <batch size> [<file>...]): the target in batches, the files (relative to
# the calling folder) each compiled alone.
function(glimt_unity target batch)
    if(GLIMT_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
        if(ARGN)
            set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endif()
endfunction()

# The clang builds' static libraries are thin archives, which name their members' object files
# instead of copying them (a few hundred megabytes of instrumented objects), and llvm-ar writes
# their symbol table as it makes them, so no separate ranlib pass reads them again.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_AR MATCHES "llvm-ar")
    foreach(language C CXX)
        set(CMAKE_${language}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
        set(CMAKE_${language}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
        set(CMAKE_${language}_ARCHIVE_FINISH "")
    endforeach()
endif()

# lld links the many sanitizer-instrumented test and fuzz binaries of the clang builds several
# times faster than the default linker.
option(GLIMT_USE_LLD "Link the clang builds with lld when it is installed" ON)
find_program(GLIMT_LLD ld.lld)
if(GLIMT_USE_LLD AND GLIMT_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_link_options(-fuse-ld=lld)
endif()

# The LZMA SDK ships as sources in Debian's lzma-dev: its decoder is compiled once, into a
# library that every user of LZMA links (single-threaded, as the runtime calls it).
add_library(glimt_lzma_sdk STATIC /usr/include/lzma/LzmaDec.c)
target_compile_definitions(glimt_lzma_sdk PUBLIC _7ZIP_ST)
target_compile_options(glimt_lzma_sdk PRIVATE -w)

# glimt_add_library(<target> [DEPS <targets>...] [SYSTEM_LIBS <libs>...] [FOLDERS <folders>...])
# A static library of every .cpp/.c file in the calling folder and its internal/
# folder, and in each of the FOLDERS (relative to the calling folder) and their internal/
# folders. Headers are included by their path from the repository root.
function(glimt_add_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_LIBS;FOLDERS" ${ARGN})
    set(patterns)
    foreach(folder IN ITEMS . ${ARG_FOLDERS})
        set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
        list(APPEND patterns ${dir}/*.cpp ${dir}/*.c ${dir}/internal/*.cpp ${dir}/internal/*.c)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    if(NOT sources)
        # A subsystem that has only headers so far still gives its users the include
        # path and its dependencies.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
    glimt_unity(${target} ${GLIMT_LIBRARY_UNITY_BATCH_SIZE})
endfunction()

# glimt_add_tests(<target> [DEPS <targets>...] [DIR <folder>] [FOLDERS <folders>...]
#                 [UNITY_ALONE <files>...] [COST <seconds>])
# One GoogleTest binary of every .cpp file in the folder (default: tests/ beside
# the calling CMakeLists.txt) and in the tests/ folder of each of the FOLDERS, registered
# with CTest as <target>.0, <target>.1, ... (one shard each). UNITY_ALONE names files (relative
# to the calling folder) that a unity build compiles by themselves. COST gives each shard's
# time on two cores in the sanitizer build: a parallel run in a new build folder, which has no
# times of an earlier run, starts the costliest tests first, so that no long one is left to
# run alone at the end. One test alone: <binary> --gtest_filter=<Suite.Name>.
# The compile options that the test binaries' files and the precompiled test header share:
# a header is reused only by files compiled with the flags it was made with.
function(glimt_test_header_options target)
    if(GLIMT_TEST_OPTIMIZATION)
        # Test files are mostly GoogleTest macros and calls into the libraries: optimising them
        # costs nearly half of their compile time and gains the run little, since the code
        # under test keeps the configuration's own level.
        target_compile_options(${target} PRIVATE ${GLIMT_TEST_OPTIMIZATION})
    endif()
    if(GLIMT_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # The test files need neither the fuzzers' coverage hooks (no test binary is a fuzz
        # target) nor AddressSanitizer's lifetime checks of their own temporaries: at -O0 the
        # two are about 40% of a test file's compile time, spent on GoogleTest's expansions.
        # The libraries under test keep every check.
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link -fno-sanitize-address-use-after-scope)
    endif()
    if(GLIMT_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A unity batch includes test files whose fixtures sit in anonymous namespaces; GCC
        # then warns that each test class derives from a type of the batch's own file.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Clang stamps a precompiled header with its build time unless told not to, which
        # would keep ccache from reusing what used it.
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    # Some test binaries take -pthread from the libraries they use (GTK's flags); the header
    # and every test file take it alike, since a header made without it is refused with it.
    target_compile_options(${target} PRIVATE -pthread)
endfunction()

# The one precompiled header of GoogleTest and GoogleMock, made once for every test binary.
function(glimt_test_header_target)
    if(TARGET glimt_test_headers)
        return()
    endif()
    set(source ${PROJECT_BINARY_DIR}/generated/test_headers.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// Compiles the precompiled test header and nothing else.\n")
    endif()
    add_library(glimt_test_headers STATIC ${source})
    target_link_libraries(glimt_test_headers PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(glimt_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    glimt_test_header_options(glimt_test_headers)
endfunction()

set(GLIMT_TEST_OPTIMIZATION "" CACHE STRING "Optimisation flag of the test binaries' own files (empty: the configuration's)")
option(GLIMT_PRECOMPILE_TEST_HEADERS "Compile GoogleTest's headers once for every test binary" ON)
function(glimt_add_tests target)
    if(NOT GLIMT_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "DIR;COST" "DEPS;FOLDERS;UNITY_ALONE" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    endif()
    set(patterns ${ARG_DIR}/*.cpp)
    foreach(folder IN LISTS ARG_FOLDERS)
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    glimt_unity(${target} ${GLIMT_UNITY_BATCH_SIZE} ${ARG_UNITY_ALONE})
    if(NOT GLIMT_PRECOMPILE_TEST_HEADERS)
        glimt_test_header_options(${target})
    endif()
    if(GLIMT_PRECOMPILE_TEST_HEADERS)
        # Every test file includes GoogleTest and GoogleMock, whose parsing is most of the
        # compile time of a small test file: they are parsed once for the whole build, into
        # one precompiled header that every test binary reuses (its flags are the test files').
        glimt_test_header_target()
        target_precompile_headers(${target} REUSE_FROM glimt_test_headers)
        glimt_test_header_options(${target})
    endif()
    # The binary runs as a few shards (GoogleTest's own sharding), not one process per test:
    # each process pays the sanitizer runtime's start and the fixtures' library set-up, which
    # cost far more than most tests, while a few shards keep the run parallel.
    list(LENGTH sources count)
    math(EXPR shards "(${count} + 5) / 6")
    if(shards GREATER 8)
        set(shards 8)
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        add_test(NAME ${target}.${index} COMMAND ${target} WORKING_DIRECTORY ${ARG_DIR})
        set_tests_properties(${target}.${index} PROPERTIES TIMEOUT 1200
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
        if(ARG_COST)
            set_tests_properties(${target}.${index} PROPERTIES COST ${ARG_COST})
        endif()
    endforeach()
endfunction()

# glimt_add_benchmark(<target> [DEPS <targets>...])
# One Google Benchmark binary of every .cpp file in the calling folder.
function(glimt_add_benchmark target)
    if(NOT GLIMT_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
    set_property(GLOBAL APPEND PROPERTY GLIMT_BENCHMARKS ${target})
endfunction()

# glimt_add_fuzzer(<target> SOURCES <files>... [DEPS <targets>...] [SEEDS <folder>] [MAX_LEN <bytes>])
# A libFuzzer target, built only in the fuzzing configuration (scripts/fuzz.sh, clang). Each
# target is listed in fuzzers.txt of the build folder with its seed folder and input limit, and
# scripts/fuzz.sh runs every listed target for a bounded time.
option(GLIMT_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)
if(GLIMT_BUILD_FUZZERS)
    file(WRITE ${PROJECT_BINARY_DIR}/fuzzers.txt "")
    add_custom_target(glimt_fuzzers)
endif()
function(glimt_add_fuzzer target)
    if(NOT GLIMT_BUILD_FUZZERS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SEEDS;MAX_LEN" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_MAX_LEN)
        set(ARG_MAX_LEN 4096)
    endif()
    if(ARG_SEEDS AND NOT IS_ABSOLUTE ${ARG_SEEDS})
        set(ARG_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SEEDS})
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(glimt_fuzzers ${target})
    file(APPEND ${PROJECT_BINARY_DIR}/fuzzers.txt "${target} ${CMAKE_CURRENT_BINARY_DIR}/${target} ${ARG_MAX_LEN} ${ARG_SEEDS}\n")
endfunction()
