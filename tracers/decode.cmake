# JSON decoding of the service answer. Key matching folds case with utf8proc's tables.
target_sources(varnholt_tracers PRIVATE phone_trace_decode.cpp)
target_link_libraries(varnholt_tracers PRIVATE PkgConfig::UTF8PROC)
varnholt_test(tracers_decode_test phone_trace_decode_test.cpp LIBS varnholt_tracers)
