#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A local web server for the fetch and notify tests and benchmarks: serves
# the files of ROOT, one thread per request, on 127.0.0.1 at a port of the
# system's choosing, which it writes to PORT_FILE once it listens.
#
#   page_server.py ROOT PORT_FILE [DELAY_MS]
#
# Every answer waits DELAY_MS first (default 0), like a slow site. Some paths
# misbehave on purpose: /status/CODE answers with that status and a body
# (to a POST too), /stall sends the start of a page and then nothing for ten
# minutes, /slow/PATH serves PATH half a second late. The query is ignored,
# so that many addresses can serve one file.
#
# It counts the GETs it answers at once to each host name of the request
# (its Host header without the port: 127.0.0.1 and localhost are two):
# /most-at-once answers the most there were, "HOST N" a line, and starts
# counting afresh.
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
at_once, most_at_once = {}, {}
at_once_lock = threading.Lock()


def counted(host, step):
    with at_once_lock:
        at_once[host] = at_once.get(host, 0) + step
        most_at_once[host] = max(most_at_once.get(host, 0), at_once[host])


def most_at_once_text():
    with at_once_lock:
        text = "".join("%s %d\n" % item for item in sorted(most_at_once.items()))
        most_at_once.clear()
    return text.encode()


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
        path = urllib.parse.urlsplit(self.path).path
        if path == "/most-at-once":
            self.answer(200, most_at_once_text())
            return
        self.host = self.headers.get("Host", "").rsplit(":", 1)[0]
        counted(self.host, 1)
        try:
            self.get(path)
        finally:
            self.done()

    # Before the answer is sent: once the client has it, its next request
    # may come before this thread would count this one done.
    def done(self):
        if getattr(self, "host", None) is not None:
            counted(self.host, -1)
            self.host = None

    def get(self, path):
        time.sleep(self.server.delay)
        if path.startswith("/slow/"):
            time.sleep(0.5)
            path = path[len("/slow"):]
        if path.startswith("/status/"):
            self.answer(int(path[len("/status/"):]), b"an error page\n")
        elif path == "/echo":
            self.echo(b"")
        elif path == "/stall":
            self.done()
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
        self.done()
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
