# Querying simulated printers through the configuration service, one thread
# per printer, against curl fetching the same documents in the same run.
add_executable(zr_bench_configservice ${CMAKE_CURRENT_LIST_DIR}/configservice_query_bench.cpp)
target_include_directories(zr_bench_configservice PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e ${PROJECT_SOURCE_DIR}/io/tests
  ${PROJECT_SOURCE_DIR}/devicemodel/configservice/tests)
target_link_libraries(zr_bench_configservice PRIVATE zr_devicemodel_configservice benchmark::benchmark)
target_compile_definitions(zr_bench_configservice PRIVATE
  TESSFOLD_PRINTER_SIM_RUN="${PROJECT_SOURCE_DIR}/tools/printer-sim/run")
zr_warnings(zr_bench_configservice)
