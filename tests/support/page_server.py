#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A local web server for the fetch and notify tests and benchmarks: serves
# the files of ROOT, one thread per request, on 127.0.0.1 at a port of the
# system's choosing, which it writes to PORT_FILE once it listens.
#
#   page_server.py ROOT PORT_FILE [DELAY_MS]
#
# Every answer waits DELAY_MS first (default 0), like a slow site. Two paths
# misbehave on purpose: /status/CODE answers with that status and a body
# (to a POST too), /stall sends the start of a page and then nothing for ten
# minutes. The query is ignored, so that many addresses can serve one file.
#
# A sink too: the body of the Nth POST to /NAME is kept as ROOT/NAME.N,
# written whole before the answer. The Nth request of any method to /echo
# is kept so as ROOT/echo.N whole: its request line, its headers, a blank
# line and its body.
import http.server
import os
import sys
import threading
import time
import urllib.parse

posts = {}
posts_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/status/"):
            self.answer(int(path[len("/status/"):]), b"an error page\n")
            return
        if path == "/echo":
            self.echo(body)
            return
        name = path.lstrip("/")
        if not name or "/" in name or name.startswith("."):
            self.answer(404, b"not a sink\n")
            return
        self.keep(name, body)
        self.answer(200, b"kept\n")

    do_PUT = do_POST

    def keep(self, name, data):
        with posts_lock:
            posts[name] = posts.get(name, 0) + 1
            kept = os.path.join(self.server.root, "%s.%d" % (name, posts[name]))
        with open(kept + ".tmp", "wb") as f:
            f.write(data)
        os.rename(kept + ".tmp", kept)

    def echo(self, body):
        head = "%s %s\n%s\n" % (self.command, self.path, "".join("%s: %s\n" % h for h in self.headers.items()))
        self.keep("echo", head.encode("latin-1") + body)
        self.answer(200, b"<p>kept</p>\n")

    def do_GET(self):
        time.sleep(self.server.delay)
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/status/"):
            self.answer(int(path[len("/status/"):]), b"an error page\n")
        elif path == "/echo":
            self.echo(b"")
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"<html><body>the start")
            self.wfile.flush()
            time.sleep(600)
        else:
            try:
                with open(os.path.join(self.server.root, path.lstrip("/")), "rb") as f:
                    body = f.read()
            except OSError:
                self.answer(404, b"not found\n")
                return
            self.answer(200, body)

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128  # a hundred fetches may knock at once


def main():
    root, port_file = sys.argv[1], sys.argv[2]
    server = Server(("127.0.0.1", 0), Handler)
    server.root = root
    server.delay = (int(sys.argv[3]) if len(sys.argv) > 3 else 0) / 1000
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


main()
