# The update run: 1000 simulated printers flashed at once through the worker
# road over real raw connections, with a clock per worker.
find_package(OpenSSL REQUIRED)
add_executable(zr_bench_app ${CMAKE_CURRENT_LIST_DIR}/app_flash_bench.cpp)
target_link_libraries(zr_bench_app PRIVATE zr_app_testing zr_e2e_fixtures OpenSSL::Crypto benchmark::benchmark)
zr_warnings(zr_bench_app)
