#!/usr/bin/python3
"""An SMTP server for the tests (aiosmtpd): each message accepted is written,
exactly as the client sent it (dot-stuffing removed), into a Maildir.

    maildir_smtp.py --maildir DIR --port-file FILE

It listens on 127.0.0.1 at a port the system picks and writes the port to
FILE (through a temporary file and a rename, so a reader never sees half of
it). A message is written to DIR/tmp and renamed into DIR/new once whole, so
DIR/new never holds part of one; a session that ends before the message's
end leaves nothing. It logs "message: NAME SIZE" on stderr after each, and
ends with 0 on SIGTERM.

Debian's /usr/bin/python3 has aiosmtpd (package python3-aiosmtpd).
"""

import argparse
import asyncio
import os
import signal
import sys
import uuid

from aiosmtpd.smtp import SMTP


class MaildirHandler:
    def __init__(self, maildir):
        self.maildir = maildir

    async def handle_DATA(self, server, session, envelope):
        name = uuid.uuid4().hex
        temporary = os.path.join(self.maildir, "tmp", name)
        with open(temporary, "wb") as out:
            out.write(envelope.original_content)
        os.rename(temporary, os.path.join(self.maildir, "new", name))
        print(f"message: {name} {len(envelope.original_content)}", file=sys.stderr, flush=True)
        return "250 OK"


def write_port(path, port):
    temporary = path + ".tmp"
    with open(temporary, "w") as out:
        out.write(f"{port}\n")
    os.rename(temporary, path)


async def serve(maildir, port_file):
    for folder in ("tmp", "new", "cur"):
        os.makedirs(os.path.join(maildir, folder), exist_ok=True)
    loop = asyncio.get_running_loop()
    handler = MaildirHandler(maildir)
    # Messages of several megabytes are what the tests send.
    server = await loop.create_server(
        lambda: SMTP(handler, data_size_limit=64 * 1024 * 1024, enable_SMTPUTF8=True),
        host="127.0.0.1", port=0)
    write_port(port_file, server.sockets[0].getsockname()[1])
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    await stop.wait()
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--port-file", required=True)
    arguments = parser.parse_args()
    asyncio.run(serve(arguments.maildir, arguments.port_file))


if __name__ == "__main__":
    main()
