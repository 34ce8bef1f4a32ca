#!/usr/bin/env python3
"""A listener on 127.0.0.1 that records who came, for the end-to-end runs.

    listener.py PORT [CERT KEY | silent]

Prints "ready" once it listens, then "connection" for each connection.
Without a certificate it hangs up at once; "silent" holds each connection
open and never says a word (a TLS handshake that hangs). With one it speaks TLS and prints
"handshake done" or "handshake failed: ...", then "received N bytes" for
what the client sent before it hung up; it answers nothing. Runs until
killed.
"""
import socket
import ssl
import sys


def main():
    port = int(sys.argv[1])
    context = None
    silent = len(sys.argv) == 3 and sys.argv[2] == "silent"
    held = []
    if len(sys.argv) == 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
    server = socket.socket()
    # The fake service's connections may still linger on this port; it binds
    # with SO_REUSEPORT, and a socket that shares the port must say so too.
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    server.bind(("127.0.0.1", port))
    server.listen(8)
    print("ready", flush=True)
    while True:
        connection, _ = server.accept()
        print("connection", flush=True)
        if silent:
            held.append(connection)
            continue
        if context is None:
            connection.close()
            continue
        try:
            if context is not None:
                connection = context.wrap_socket(connection, server_side=True)
                print("handshake done", flush=True)
            connection.settimeout(10)
            received = 0
            while True:
                data = connection.recv(65536)
                if not data:
                    break
                received += len(data)
            print(f"received {received} bytes", flush=True)
        except (OSError, ssl.SSLError) as error:
            print(f"handshake failed: {error}", flush=True)
        finally:
            connection.close()


if __name__ == "__main__":
    main()
