# The HTTPS request (TracePhone) and its body pipe.
target_sources(varnholt_tracers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/body_pipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_phone.cpp)
target_link_libraries(varnholt_tracers PRIVATE CURL::libcurl Threads::Threads)
if(NOT WIN32)
  # Debian's libcurl speaks TLS through OpenSSL, whose handshake the request
  # times itself; the Windows build's curl uses Schannel instead.
  find_package(OpenSSL REQUIRED)
  target_link_libraries(varnholt_tracers PRIVATE OpenSSL::SSL)
  target_compile_definitions(varnholt_tracers PRIVATE VARNHOLT_TLS_OPENSSL=1)
endif()
# Where requests go is fixed when the program is built; only this file knows.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/trace_phone.cpp PROPERTIES COMPILE_DEFINITIONS
  "VARNHOLT_API_BASE=\"${VARNHOLT_API_BASE}\";VARNHOLT_CA_FILE=\"${VARNHOLT_CA_FILE}\"")

varnholt_test(tracers_body_pipe_test ${CMAKE_CURRENT_LIST_DIR}/body_pipe_test.cpp LIBS varnholt_tracers Threads::Threads)
if(TARGET varnholt_fake_service)
  varnholt_test(tracers_trace_phone_test ${CMAKE_CURRENT_LIST_DIR}/trace_phone_test.cpp
    LIBS varnholt_tracers varnholt_fake_service CURL::libcurl Threads::Threads)
endif()
