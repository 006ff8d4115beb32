# The firmware stream: a raw network connection writing 64 MiB in 2048-byte
# pieces, against socat sending the same file.
add_executable(zr_bench_io ${CMAKE_CURRENT_LIST_DIR}/io_transfer_bench.cpp)
target_include_directories(zr_bench_io PRIVATE ${PROJECT_SOURCE_DIR}/io/src)
target_link_libraries(zr_bench_io PRIVATE zr_io benchmark::benchmark)
zr_warnings(zr_bench_io)
