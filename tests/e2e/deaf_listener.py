"""A loopback port that takes no more connections: listens with its backlog
filled by its own clients, so the kernel drops a further SYN and a connect to
it gets no answer until it gives up. Prints "ready" once full; runs until
killed.

    python3 deaf_listener.py PORT"""
import socket
import sys
import time

port = int(sys.argv[1])
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(0)
fillers = []
for _ in range(4):
    try:
        fillers.append(socket.create_connection(("127.0.0.1", port), timeout=0.3))
    except OSError:
        break
if not fillers:
    sys.exit("the backlog took no connection")
print("ready", flush=True)
while True:
    time.sleep(60)
