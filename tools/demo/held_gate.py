#!/usr/bin/env python3
"""The demo's gate: serves the gate's reply files from a folder on a loopback port, and holds every reply back
while a hold file exists, so that the launcher stays in its first state for as long as a script needs.

usage: held_gate.py ROOT HOLD_FILE PORT
A held request is answered once HOLD_FILE is gone; a launcher that gives up on it meanwhile asks again.
"""
import http.server
import os
import sys
import time

ROOT, HOLD_FILE, PORT = sys.argv[1], sys.argv[2], int(sys.argv[3])


class HeldGate(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def do_GET(self):
        while os.path.exists(HOLD_FILE):
            time.sleep(0.05)
        super().do_GET()


http.server.ThreadingHTTPServer(("127.0.0.1", PORT), HeldGate).serve_forever()
