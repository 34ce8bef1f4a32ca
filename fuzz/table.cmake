varnholt_fuzzer(csv_reader_fuzz ${CMAKE_CURRENT_LIST_DIR}/csv_reader_fuzz.cpp LIBS varnholt_table)
