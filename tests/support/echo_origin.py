#!/usr/bin/env python3
"""A small HTTP origin for the tests: a POST is answered with exactly the
bytes posted, a GET with the request line as the origin received it. A POST
to /chunked gets the bytes posted back chunked (no Content-Length), with the
Content-Type it was posted with.

    echo_origin.py --port-file FILE

It listens on 127.0.0.1 at a port the system picks, writes the port to FILE
(through a temporary file and a rename, so a reader never sees half of it),
logs "request: REQUEST-LINE" on stderr after each answer, and ends with 0 on
SIGTERM.
"""

import argparse
import os
import signal
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class EchoHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, status, body, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def read_chunked(self):
        body = bytearray()
        while True:
            size = int(self.rfile.readline().split(b";")[0], 16)
            if size == 0:
                # Trailer lines up to the empty one.
                while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                    pass
                return bytes(body)
            body += self.rfile.read(size)
            self.rfile.readline()

    def do_POST(self):
        length = self.headers.get("Content-Length")
        if length is not None:
            body = self.rfile.read(int(length))
            if len(body) != int(length):
                self.log_message("body ended after %d of %s bytes", len(body), length)
                self.close_connection = True
                return
        elif self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = self.read_chunked()
        else:
            self.answer(411, b"a body needs a length\n", "text/plain")
            return
        if self.path == "/chunked":
            self.answer_chunked(body, self.headers.get("Content-Type", "application/octet-stream"))
        else:
            self.answer(200, body)

    def answer_chunked(self, body, content_type, chunk=4096):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for at in range(0, len(body), chunk):
            piece = body[at:at + chunk]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def do_GET(self):
        self.answer(200, self.requestline.encode("latin-1") + b"\n", "text/plain")

    def log_request(self, code="-", size="-"):
        sys.stderr.write("request: %s\n" % self.requestline)

    def log_message(self, format, *args):
        sys.stderr.write("echo_origin: %s\n" % (format % args))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    arguments = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), EchoHandler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    partial = arguments.port_file + ".partial"
    with open(partial, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(partial, arguments.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
