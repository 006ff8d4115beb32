# Querying simulated printers through the mediator (a thread per printer,
# configuration service, HTTP client), against curl fetching the same
# documents in the same run.
add_executable(zr_bench_configservice ${CMAKE_CURRENT_LIST_DIR}/configservice_query_bench.cpp)
target_link_libraries(zr_bench_configservice PRIVATE zr_app_testing zr_devicemodel_configservice zr_e2e_fixtures)
zr_warnings(zr_bench_configservice)
