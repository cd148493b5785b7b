"""Clients that wrk cannot be: many connections at once with their bytes
counted one by one (P4), and connections held open (P6)."""

import selectors
import socket
import time


def request(url):
    return f"GET {url} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode()


def fetch(port, url):
    """One request through the proxy at port; the whole answer, head included."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(request(url))
        parts = []
        while data := s.recv(1 << 16):
            parts.append(data)
    return b"".join(parts)


def fan_out(port, url, connections, window):
    """Opens the connections at once, each asking for url, and reads them all
    for window seconds (or until the first has its whole response or is
    reset). Returns the bytes each read, the seconds that passed and how many
    were reset."""
    selector = selectors.DefaultSelector()
    counts = [0] * connections
    sockets = []
    for index in range(connections):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(request(url))
        s.setblocking(False)
        selector.register(s, selectors.EVENT_READ, index)
        sockets.append(s)
    start = time.monotonic()
    end = start + window
    finished = False
    resets = 0
    while not finished and time.monotonic() < end:
        for key, _ in selector.select(timeout=max(0.0, end - time.monotonic())):
            try:
                data = key.fileobj.recv(1 << 18)
            except BlockingIOError:
                continue
            except ConnectionResetError:
                resets += 1
                data = b""
            if not data:
                finished = True
                break
            counts[key.data] += len(data)
    elapsed = time.monotonic() - start
    for s in sockets:
        s.close()
    selector.close()
    return counts, elapsed, resets


class OpenConnections:
    """Connections that sent the start of a request head and wait: the proxy
    holds each with its worker (and, ours, a channel) until they close."""

    def __init__(self, port, url, count):
        self.sockets = []
        partial = f"GET {url} HTTP/1.1\r\nHost: 127.0.0.1\r\n".encode()
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(partial)
            self.sockets.append(s)

    def close(self):
        for s in self.sockets:
            s.close()
        self.sockets = []
