#!/usr/bin/env python3
"""A broker that takes every MQTT client and drops it: it reads the CONNECT,
accepts it with a CONNACK, reads what the client sends for HOLD seconds and
closes. Prints "ready" once it listens and "call" for every client.

    tests/e2e/flapping_broker.py PORT [HOLD]      (HOLD default 0.2)
"""
import socket
import sys
import time


def main():
    port = int(sys.argv[1])
    hold = float(sys.argv[2]) if len(sys.argv) > 2 else 0.2
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    print("ready", flush=True)
    while True:
        client, _ = listener.accept()
        print("call", flush=True)
        client.settimeout(0.05)
        end = time.monotonic() + hold
        acked = False
        while time.monotonic() < end:
            try:
                data = client.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                break
            if not data:
                break
            if not acked and data[0] == 0x10:
                client.sendall(b"\x20\x02\x00\x00")
                acked = True
        client.close()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
