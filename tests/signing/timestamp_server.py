#!/usr/bin/env python3
"""An RFC 3161 time-stamping server for tests: HTTP on a free port of 127.0.0.1, each request
answered by `openssl ts -reply` with the authority configured in CONFIG (make_pki.sh's tsa.cnf).
Writes its port to PORT_FILE once it listens, and serves until it is killed.
    timestamp_server.py CONFIG PORT_FILE"""
import http.server
import os
import subprocess
import sys
import tempfile

config, port_file = sys.argv[1], sys.argv[2]


class TimestampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as work:
            query_file, reply_file = os.path.join(work, "query"), os.path.join(work, "reply")
            with open(query_file, "wb") as out:
                out.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file,
                                   "-out", reply_file], capture_output=True)
            if made.returncode != 0:
                self.send_response(500)
                self.end_headers()
                return
            with open(reply_file, "rb") as reply:
                body = reply.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimestampHandler)
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_port))
os.replace(port_file + ".part", port_file)
server.serve_forever()
