#!/usr/bin/env python3
"""The loopback HTTP (and, with a certificate, HTTPS) server of the download tests.

download_server.py PORT_FILE [CERT KEY]: listens on 127.0.0.1 at a free port, writes the port to
PORT_FILE and serves until it is killed or two minutes have passed.
"""
import http.server
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, length=True):
        self.send_response(status)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/a/b.txt":
            self.send_body(b"hello b\r\nsecond line\x01\x02")
        elif path == "/dir/":
            self.send_body(b"index body")
        elif path == "/big.bin":
            # Announces more than a hundred million bytes, then ends after three.
            self.send_response(200)
            self.send_header("Content-Length", "150000000")
            self.end_headers()
            self.wfile.write(b"abc")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/ev/update.common":
            self.send_body(b"common body")
        elif path == "/text":
            self.send_body(b"text body")
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            end = time.time() + 30
            try:
                while time.time() < end:
                    self.wfile.write(b"x" * 1000)
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
        else:
            self.send_body(b"missing", status=404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        answer = ("type=" + self.headers.get("Content-Type", "") + ";body=").encode() + body
        self.send_body(answer)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])
    threading.Timer(120, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
