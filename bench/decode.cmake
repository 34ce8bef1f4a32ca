# Decoding the service answer, side by side with two general-purpose JSON parsers that only
# the benchmark uses, as yardsticks.
find_package(nlohmann_json 3 REQUIRED)
find_package(simdjson REQUIRED)
add_executable(decode_bench decode_bench.cpp)
target_link_libraries(decode_bench PRIVATE varnholt_tracers varnholt_writer nlohmann_json::nlohmann_json simdjson::simdjson
                                           benchmark::benchmark_main)
