"""A server far away on this machine: a network namespace reached over a link with a set round trip, made of two
vde switches with a tap each, joined by wirefilter (the kernel here has no netem). The client side's tap stays in
this namespace; the server side's tap moves into the server's. Needs root and vde2; `DelayedLink.why_not()` tells
why one cannot be made."""
import os
import shutil
import signal
import subprocess
import time

CLIENT_ADDRESS = "10.242.0.1"
SERVER_ADDRESS = "10.242.0.2"


def run(*words):
    subprocess.run(list(words), check=True, capture_output=True)


class DelayedLink:
    def __init__(self, work, rtt_ms):
        tag = "b%d" % (os.getpid() % 100000)
        self.namespace = "bench-" + tag
        self.dir = os.path.join(work, "link")
        os.makedirs(self.dir, exist_ok=True)
        self.pids = []
        taps = ("c" + tag, "s" + tag)
        try:
            for side, tap in zip("cs", taps):
                self._daemon("vde_switch", "-s", self._path(side), "-t", tap)
            self._daemon("wirefilter", "-v", self._path("c") + ":" + self._path("s"), "-d", str(rtt_ms / 2.0))
            run("ip", "netns", "add", self.namespace)
            run("ip", "link", "set", taps[1], "netns", self.namespace)
            run("ip", "addr", "add", CLIENT_ADDRESS + "/24", "dev", taps[0])
            run("ip", "link", "set", taps[0], "up")
            inside = ["ip", "netns", "exec", self.namespace]
            run(*inside, "ip", "addr", "add", SERVER_ADDRESS + "/24", "dev", taps[1])
            run(*inside, "ip", "link", "set", taps[1], "up")
            run(*inside, "ip", "link", "set", "lo", "up")
        except (subprocess.CalledProcessError, OSError):
            self.close()
            raise

    @staticmethod
    def why_not():
        """None when a link can be made here, else the reason."""
        if os.geteuid() != 0:
            return "needs root for network namespaces"
        for tool in ("vde_switch", "wirefilter", "ip"):
            if shutil.which(tool) is None:
                return f"no {tool} (Debian's vde2 and iproute2)"
        if not os.path.exists("/dev/net/tun"):
            return "no /dev/net/tun"
        return None

    def wrap(self):
        """Command words that run a program in the server's namespace."""
        return ["ip", "netns", "exec", self.namespace]

    def _path(self, side):
        return os.path.join(self.dir, "switch-" + side)

    def _daemon(self, *words):
        pidfile = os.path.join(self.dir, "%s-%d.pid" % (words[0], len(self.pids)))
        run(*words, "--daemon", "--pidfile", pidfile)
        for _ in range(200):
            if os.path.exists(pidfile) and open(pidfile).read().strip():
                self.pids.append(int(open(pidfile).read()))
                return
            time.sleep(0.01)
        raise OSError(f"{words[0]} did not start")

    def close(self):
        subprocess.run(["ip", "netns", "del", self.namespace], capture_output=True)
        for pid in reversed(self.pids):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.pids = []
