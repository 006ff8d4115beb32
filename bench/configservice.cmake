# Querying simulated printers through the configuration service, one thread
# per printer, against curl fetching the same documents in the same run.
add_executable(zr_bench_configservice ${CMAKE_CURRENT_LIST_DIR}/configservice_query_bench.cpp)
target_link_libraries(zr_bench_configservice PRIVATE zr_devicemodel_configservice_testing zr_e2e_fixtures
  benchmark::benchmark)
zr_warnings(zr_bench_configservice)
