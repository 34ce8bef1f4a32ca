# The HTTPS request (TracePhone) and its body pipe.
