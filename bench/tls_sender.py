#!/usr/bin/env python3
# Hand-written: a sender that needs a core of its own, as a busy server does,
# so end_to_end.sh can show the program where its CPU turns into wall time.
#
#   tls_sender.py PORT CERT KEY ANSWER [ENCODING]
#
# HTTPS (HTTP/1.1 only) on 127.0.0.1:PORT, one connection at a time: reads a
# request to its end (chunked or with a length) and answers 200 with the file
# ANSWER, in 64 KiB writes through Python's ssl module; with ENCODING (gzip)
# the file is sent as it is, declared as so encoded. Prints "ready" once it
# listens; runs until killed.
import socket
import ssl
import sys

port, cert, key, answer_path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
encoding = b'Content-Encoding: %s\r\n' % sys.argv[5].encode() if len(sys.argv) > 5 else b''
with open(answer_path, 'rb') as f:
    answer = f.read()
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
context.set_alpn_protocols(['http/1.1'])
listener = socket.create_server(('127.0.0.1', port))
print('ready', flush=True)


def read_request(tls):
    data = b''
    while b'\r\n\r\n' not in data:
        more = tls.recv(65536)
        if not more:
            return False
        data += more
    head, _, rest = data.partition(b'\r\n\r\n')
    head = head.lower()
    if b'transfer-encoding: chunked' in head:
        # Numbers never hold a carriage return: the last chunk's mark is unambiguous.
        seen = rest[-7:]
        while not (seen.endswith(b'\r\n0\r\n\r\n') or seen == b'0\r\n\r\n'):
            more = tls.recv(1 << 20)
            if not more:
                return False
            seen = (seen + more)[-7:]
    elif b'content-length:' in head:
        length = int(head.split(b'content-length:')[1].split(b'\r\n')[0])
        left = length - len(rest)
        while left > 0:
            more = tls.recv(min(left, 1 << 20))
            if not more:
                return False
            left -= len(more)
    return True


view = memoryview(answer)
while True:
    raw, _ = listener.accept()
    try:
        with context.wrap_socket(raw, server_side=True) as tls:
            if not read_request(tls):
                continue
            tls.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n%s'
                        b'Connection: close\r\n\r\n' % (len(answer), encoding))
            for at in range(0, len(answer), 65536):
                tls.sendall(view[at:at + 65536])
            # Closing with bytes unread would reset the connection under the
            # client's last bytes: end the sending side, wait for the client's end.
            tls.shutdown(socket.SHUT_WR)
            tls.settimeout(5)
            while tls.recv(65536):
                pass
    except (OSError, ssl.SSLError):
        pass
