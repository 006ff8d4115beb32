# The firmware stream: the mediator's transfer of a 64 MiB file to a sink
# process, against socat sending the same file.
add_executable(zr_bench_io ${CMAKE_CURRENT_LIST_DIR}/io_transfer_bench.cpp)
target_link_libraries(zr_bench_io PRIVATE zr_app_testing)
zr_warnings(zr_bench_io)
