"""The file server and corpora that the benchmarks share: one nginx on loopback serving a folder over plain
HTTP/1.1 and over HTTPS with HTTP/2 (a certificate made for the run), and corpora of random files with their
MD5s. Imported by bench/download/run_bench.py and bench/launcher/run_bench.py."""
import hashlib
import os
import signal
import socket
import subprocess
import time


def make_corpus(root, files):
    """Writes each (relative name, size) of files under root with random bytes; [(name, md5, size)]."""
    listed = []
    for rel, size in files:
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        digest = hashlib.md5()
        with open(path, "wb") as out:
            left = size
            while left > 0:
                block = os.urandom(min(left, 8 << 20))
                digest.update(block)
                out.write(block)
                left -= len(block)
        listed.append((rel, digest.hexdigest(), size))
    return listed


def write_curl_config(config, version, cacert, base, out, files, ranged):
    """One curl operation per transfer ("next"), each with its own output; `ranged`: the one file as 5 ranges."""
    common = f'{version}\nsilent\nshow-error\nfail\ncacert = "{cacert}"\ncreate-dirs\n'
    blocks = []
    if ranged:
        rel, _, size = files[0]
        part = size // 5
        for i in range(5):
            last = size - 1 if i == 4 else (i + 1) * part - 1
            blocks.append(f'{common}url = "{base}{rel}"\noutput = "{out}/part{i}"\nrange = {i * part}-{last}\n')
    else:
        for rel, _, _ in files:
            blocks.append(f'{common}url = "{base}{rel}"\noutput = "{out}/{rel}"\n')
    with open(config, "w") as f:
        f.write("next\n".join(blocks))
    return config


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """One nginx serving root on two ports: plain HTTP/1.1 ("http1") and HTTPS with HTTP/2 ("h2"). Its access
    log carries the time of every request, from which start-up figures come; without log_requests it keeps
    none."""

    def __init__(self, work, root, log_requests=True, host="127.0.0.1", wrap=()):
        """host: the address both ports listen on; wrap: command words nginx runs under (a network namespace)."""
        self.host = host
        self.dir = os.path.join(work, "nginx")
        temp = os.path.join(self.dir, "temp")
        os.makedirs(temp, exist_ok=True)
        self.cert, key = os.path.join(self.dir, "cert.pem"), os.path.join(self.dir, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                        self.cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                        f"subjectAltName=DNS:localhost,IP:{host}"], check=True, capture_output=True)
        self.ports = {"http1": free_port(), "h2": free_port()}
        self.access_log = os.path.join(self.dir, "access.log")
        logging = f"access_log {self.access_log} timed;" if log_requests else "access_log off;"
        conf = os.path.join(self.dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""user root;
worker_processes 2;
daemon off;
pid {self.dir}/nginx.pid;
error_log {self.dir}/error.log warn;
events {{ worker_connections 4096; }}
http {{
  log_format timed '$msec $request_uri $status $http_range';
  {logging}
  client_body_temp_path {temp}/body; proxy_temp_path {temp}/proxy; fastcgi_temp_path {temp}/fastcgi;
  uwsgi_temp_path {temp}/uwsgi; scgi_temp_path {temp}/scgi;
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  server {{
    listen {host}:{self.ports["http1"]};
    root {root};
  }}
  server {{
    listen {host}:{self.ports["h2"]} ssl http2;
    ssl_certificate {self.cert};
    ssl_certificate_key {key};
    root {root};
  }}
}}
""")
        self.proc = subprocess.Popen(list(wrap) + ["/usr/sbin/nginx", "-c", conf, "-p", self.dir + "/", "-e",
                                      os.path.join(self.dir, "error.log")])
        for port in self.ports.values():
            for _ in range(1000):
                try:
                    socket.create_connection((host, port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.01)

    def base(self, transport):
        scheme = "http" if transport == "http1" else "https"
        return f"{scheme}://{self.host}:{self.ports[transport]}/"

    def log_size(self):
        return os.path.getsize(self.access_log) if os.path.exists(self.access_log) else 0

    def first_request_after(self, offset, path_start):
        """Time of the first logged request since offset whose path starts with path_start, or None."""
        with open(self.access_log) as f:
            f.seek(offset)
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[1].startswith(path_start):
                    return float(parts[0])
        return None

    def stop(self):
        self.proc.send_signal(signal.SIGQUIT)
        self.proc.wait(timeout=30)
