# The update run: 1000 simulated printers flashed at once through the worker
# road over real raw connections, with a clock per worker.
find_package(OpenSSL REQUIRED)
add_executable(zr_bench_app ${CMAKE_CURRENT_LIST_DIR}/app_flash_bench.cpp)
target_include_directories(zr_bench_app PRIVATE ${PROJECT_SOURCE_DIR}/app/src ${PROJECT_SOURCE_DIR}/app/tests
  ${PROJECT_SOURCE_DIR}/tests/e2e)
target_link_libraries(zr_bench_app PRIVATE zr_app OpenSSL::Crypto benchmark::benchmark)
target_compile_definitions(zr_bench_app PRIVATE TESSFOLD_PRINTER_SIM_RUN="${PROJECT_SOURCE_DIR}/tools/printer-sim/run")
zr_warnings(zr_bench_app)
