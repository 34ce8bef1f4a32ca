# JSON decoding of the service answer.
