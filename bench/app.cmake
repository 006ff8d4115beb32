# The update road: 1000 simulated printers queried, updated and verified at
# once by the mediator with the shipped configuration service, HTTP client
# and raw connections, on the real clock.
find_package(OpenSSL REQUIRED)
add_executable(zr_bench_app ${CMAKE_CURRENT_LIST_DIR}/app_update_bench.cpp)
target_link_libraries(zr_bench_app PRIVATE zr_app_testing zr_e2e_fixtures OpenSSL::Crypto)
zr_warnings(zr_bench_app)
