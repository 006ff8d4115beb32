# Decoding a status document with 100 alerts to the alert table, against a
# bare libxml2 parse of the same bytes.
find_package(LibXml2 REQUIRED)
add_executable(zr_bench_decode ${CMAKE_CURRENT_LIST_DIR}/devicemodel_decode_bench.cpp)
target_link_libraries(zr_bench_decode PRIVATE zr_devicemodel_common zr_e2e_fixtures LibXml2::LibXml2)
zr_warnings(zr_bench_decode)
