"""The processes of the benchmark, all on 127.0.0.1 with ports the system
picks: the nginx origin, the two peer chains (nginx to nginx, tinyproxy to
tinyproxy), the accelerator server and the local proxy. Each is stopped by
its pid when the run ends."""

import os
import re
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path

# key=value and key="quoted text" of a statistics line.
FIELD = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\S+)')

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
TINYPROXY = shutil.which("tinyproxy") or "/usr/bin/tinyproxy"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(check, what, bound=20.0):
    end = time.monotonic() + bound
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


def accepts(port):
    def check():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            return False

    return check


def process_tree(pid):
    """pid and every process below it (nginx's workers)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(children.get(current, []))
    return tree


def busy_threads(pid):
    """The process's threads, less the idle ones the platform keeps for its
    next thread (named "vx idle", platform/kernel/idle_threads.h)."""
    count = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            count += (task / "comm").read_text().strip() != "vx idle"
        except OSError:
            pass  # ended meanwhile
    return count


def status_value(pid, key):
    """A kB or count field of /proc/PID/status (VmRSS, Threads)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Processes:
    """Started processes, stopped in reverse order."""

    def __init__(self, root: Path):
        self.root = root
        self.started = []

    def start(self, name, command, env=None, stdout=None):
        log = open(self.root / f"{name}.log", "w")
        process = subprocess.Popen(command, stdout=stdout or log, stderr=log, env=env,
                                   stdin=subprocess.DEVNULL, cwd=self.root)
        self.started.append((name, process))
        return process

    def pid_of(self, name):
        return next(p.pid for n, p in self.started if n == name)

    def stop(self, process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.started = [(n, p) for n, p in self.started if p is not process]

    def stop_all(self):
        for _, process in reversed(list(self.started)):
            self.stop(process)


NGINX_TEMP = """
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;
"""


def start_nginx(processes, name, server_block):
    """An nginx of two workers in the foreground with server_block."""
    home = processes.root / name
    (home / "temp").mkdir(parents=True, exist_ok=True)
    conf = home / "nginx.conf"
    conf.write_text(f"""daemon off;
worker_processes 2;
pid {home}/nginx.pid;
error_log stderr error;
events {{ worker_connections 4096; }}
http {{
    types {{ text/html html; text/css css; application/javascript js; image/jpeg jpg;
            image/png png; image/gif gif; image/webp webp; application/octet-stream bin; }}
    access_log off;
    keepalive_requests 100000;
{NGINX_TEMP.format(dir=home / "temp")}
    {server_block}
}}
""")
    return processes.start(name, [NGINX, "-p", str(home), "-c", str(conf), "-e", "stderr"])


def start_origin(processes, html):
    port = free_port()
    start_nginx(processes, "origin", f"server {{ listen 127.0.0.1:{port}; root {html}; }}")
    wait_until(accepts(port), "the origin")
    return port


def start_nginx_chain(processes, origin_port):
    """Two forwarding nginx hops: the first passes each request to the
    second, the second to the origin (HTTP/1.0, a connection per request, as
    nginx does by default)."""
    second, first = free_port(), free_port()
    # Bodies stream through (a hop holds no temporary files).
    hop = "server {{ listen 127.0.0.1:{}; location / {{ proxy_pass http://127.0.0.1:{}; proxy_max_temp_file_size 0; }} }}"
    start_nginx(processes, "nginx-hop2", hop.format(second, origin_port))
    start_nginx(processes, "nginx-hop1", hop.format(first, second))
    wait_until(accepts(second), "the second nginx hop")
    wait_until(accepts(first), "the first nginx hop")
    return first


def start_tinyproxy(processes, name, port, upstream=None):
    conf = processes.root / f"{name}.conf"
    lines = [
        f"Port {port}",
        "Listen 127.0.0.1",
        "Timeout 600",
        "MaxClients 2000",
        "Allow 127.0.0.1",
        "DisableViaHeader Yes",
        "LogLevel Error",
    ]
    if os.getuid() == 0:
        lines += ["User nobody", "Group nogroup"]
    if upstream:
        lines.append(f"Upstream http 127.0.0.1:{upstream}")
    conf.write_text("\n".join(lines) + "\n")
    return processes.start(name, [TINYPROXY, "-d", "-c", str(conf)])


def start_tinyproxy_chain(processes):
    second, first = free_port(), free_port()
    start_tinyproxy(processes, "tinyproxy-hop2", second)
    start_tinyproxy(processes, "tinyproxy-hop1", first, upstream=second)
    wait_until(accepts(second), "the second tinyproxy hop")
    wait_until(accepts(first), "the first tinyproxy hop")
    return first


class Accelerator:
    """vxaccel and vxproxy pointed at it, with the service login on or off,
    in a state root of their own (home) with the plug-ins registered."""

    def __init__(self, processes, build, login, more_config="", name=None):
        self.processes = processes
        self.more_config = more_config
        self.build = build
        self.login = login
        self.name = name or ("ours" if login else "ours-nologin")
        self.home = processes.root / self.name
        self.home.mkdir()
        self.env = dict(os.environ, VX_STATE_ROOT=str(self.home / "state"))
        self.stats = self.home / "stats"

    def tool(self, *arguments):
        subprocess.run([f"{self.build}/bin/{arguments[0]}", *arguments[1:]], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def start(self):
        for module in sorted(Path(self.build, "lib").glob("Vx*.so")):
            self.tool("vxregsvr", "/s", str(module))
        conf = self.home / "vxaccel.conf"
        conf.write_text(
            f"authenticate = {'yes' if self.login else 'no'}\n"
            "max_channels = 4096\n"
            # The clients' link is loopback, faster than any engine, so text
            # goes plain (--accel-config may say otherwise).
            "link_kbps = 10000000\n"
            f"{self.more_config}"
            "[account bench]\npassword = bench\n")
        ports = self.home / "ports"
        self.server = self.processes.start(
            f"{self.name}-vxaccel", [f"{self.build}/bin/vxaccel", "--config", str(conf), "--port-file", str(ports),
                                     "--stats-file", str(self.stats)])
        wait_until(lambda: ports.exists() and ports.read_text().strip(), "vxaccel's ports")
        server_port = int(ports.read_text().split()[0])

        self.port = free_port()
        reg = self.home / "proxy.reg"
        reg.write_text(f"""REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\HTTPSettings]
"Enabled"=dword:00000001
"ClientPort"=dword:{self.port:08x}
"Server"="127.0.0.1"
"ServerPort"=dword:{server_port:08x}

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\QFSettings]
"QF"=dword:00000028

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\RadiusAuth]
"Enabled"=dword:{1 if self.login else 0:08x}
"UserID"="bench"
"SavePasswd"=dword:00000000
""")
        self.tool("vxreg", "import", str(reg))
        # The first login's prompt, answered as a user would.
        prompts = self.home / "prompts"
        prompts.write_text("ok bench bench save\n")
        out = self.home / "vxproxy.out"
        self.proxy = self.processes.start(f"{self.name}-vxproxy", [f"{self.build}/bin/vxproxy"],
                                          env=dict(self.env, VX_PROMPT_SCRIPT=str(prompts)),
                                          stdout=open(out, "w"))
        listening = f"vxproxy listening on 127.0.0.1:{self.port} (http)"
        wait_until(lambda: listening in out.read_text(), "vxproxy's listening line")


    def output(self):
        return (self.home / "vxproxy.out").read_text()

    def request_lines(self):
        """The server's statistics lines of requests, as dicts."""
        if not self.stats.exists():
            return []
        lines = []
        for line in self.stats.read_text().splitlines():
            if line.startswith("request "):
                lines.append({key: value.strip('"') for key, value in FIELD.findall(line)})
        return lines
