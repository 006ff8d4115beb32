# The firmware stream: a raw network connection writing 64 MiB in 2048-byte
# pieces, against socat sending the same file.
add_executable(zr_bench_io ${CMAKE_CURRENT_LIST_DIR}/io_transfer_bench.cpp)
target_link_libraries(zr_bench_io PRIVATE zr_io_testing benchmark::benchmark)
zr_warnings(zr_bench_io)
