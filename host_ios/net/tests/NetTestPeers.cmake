# The network test peers of this folder (the Python HTTP and socket peers, the certificate
# script), shared by the host's network tests and the URL stream core's: a test binary that uses
# them learns their folder (GLIMT_NET_TEST_DIR) and the Python they run on (GLIMT_TEST_PYTHON).
set(GLIMT_NET_TEST_PEERS_DIR ${CMAKE_CURRENT_LIST_DIR})
function(glimt_net_test_peers target)
    if(NOT TARGET ${target})
        return()
    endif()
    # The peers run on the interpreter itself: a version manager's launcher in front of it
    # costs seconds per peer.
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
        OUTPUT_VARIABLE peer_python OUTPUT_STRIP_TRAILING_WHITESPACE)
    target_compile_definitions(${target} PRIVATE GLIMT_NET_TEST_DIR="${GLIMT_NET_TEST_PEERS_DIR}"
        GLIMT_TEST_PYTHON="${peer_python}")
endfunction()
