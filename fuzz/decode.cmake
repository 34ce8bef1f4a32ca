# The service answer's JSON decoder: any bytes, no crash, no leak, repeatable results.
varnholt_fuzzer(decode_fuzz decode_fuzz.cpp LIBS varnholt_tracers)
