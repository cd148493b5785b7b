"""Whole-path benchmark of the local proxy (bench/README.md, "The proxied
path"): the same cases against the origin directly, through our proxy and
accelerator server (with the service login on and off) and through two peer
chains of two hops each (nginx to nginx, tinyproxy to tinyproxy), in one run
on loopback, with figures and ratios to direct.

Usage: proxybench.py --build DIR [--duration SECONDS] [--cases P1,P2,...]"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The modules beside this script, without leaving compiled copies in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).parent))

import clients  # noqa: E402
import servers  # noqa: E402
from servers import busy_threads, status_value, wait_until  # noqa: E402

try:
    import corpus  # noqa: E402 (needs Pillow)
except ImportError as error:
    sys.exit(f"proxybench: {error}: run scripts/setup (python3-pil) and use /usr/bin/python3")

LUA = Path(__file__).with_name("absolute.lua")
ALL_CASES = ("P1", "P2", "P3", "P4", "P5", "P6")


class Target:
    """What a case runs against: the port its clients connect to; pid, the
    proxy whose memory counts (P6); chain, the processes between client and
    origin whose CPU time counts."""

    def __init__(self, name, port, pid=None, chain=(), accelerator=None):
        self.name = name
        self.port = port
        self.pid = pid
        self.chain = chain
        self.accelerator = accelerator

    def cpu_seconds(self):
        """CPU time (user and system) of the chain's processes so far, by
        process name."""
        tick = os.sysconf("SC_CLK_TCK")
        seconds = {}
        for name, pid in self.chain:
            for member in servers.process_tree(pid):
                with open(f"/proc/{member}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                seconds[name] = seconds.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / tick
        return seconds


def wrk(target, url, threads, connections, duration):
    """wrk's figures, with cpu_us: the chain's CPU microseconds per request
    by process name (a figure that other work on the machine moves less than
    times)."""
    before = target.cpu_seconds()
    figures = run_wrk(target, url, threads, connections, duration)
    after = target.cpu_seconds()
    figures["cpu_us"] = {name: 1e6 * (after[name] - before[name]) / max(1, figures["requests"])
                         for name in after}
    return figures


def run_wrk(target, url, threads, connections, duration):
    command = ["wrk", f"-t{threads}", f"-c{connections}", f"-d{duration}s", "--timeout", "10s", "-s", str(LUA),
               f"http://127.0.0.1:{target.port}/"]
    run = subprocess.run(command, env=dict(os.environ, VXBENCH_URL=url), capture_output=True, text=True,
                         check=True)
    match = re.search(r"^VXBENCH (.*)$", run.stdout, re.M)
    if not match:
        raise RuntimeError(f"wrk printed no figures:\n{run.stdout}{run.stderr}")
    figures = {key: int(value) for key, value in (pair.split("=") for pair in match.group(1).split())}
    figures["seconds"] = figures["duration_us"] / 1e6
    return figures


def settle(target):
    """Waits until the proxy has ended the workers of the last case (their
    clean-up outlives the client's connection), so that the next case starts
    from the same state."""
    if target.accelerator:
        base = target.accelerator.base_threads
        try:
            wait_until(lambda: busy_threads(target.pid) <= base, "the proxy's workers to end", 30)
        except RuntimeError:
            print(f"note: {target.name} still has {busy_threads(target.pid) - base} workers "
                  "30 s after the case; going on", flush=True)


class Bench:
    def __init__(self, args, origin, targets):
        self.args = args
        self.origin = origin
        self.targets = targets
        self.rows = []  # (case, what, unit, {target name: value}, lower is better)
        self.notes = []

    def row(self, case, what, unit, values, lower_better=False):
        self.rows.append((case, what, unit, values, lower_better))

    def each(self, measure):
        values = {}
        for target in self.targets:
            values[target.name] = measure(target)
            settle(target)
        return values

    def throughput(self, case, what, unit, url, connections, figure):
        """A wrk run per target; the row of figure(wrk's figures) and the rows
        of CPU time per request."""
        cpu = {}

        def measure(target):
            figures = wrk(target, url, 2, connections, self.args.duration)
            self.check_errors(case, target, figures)
            cpu[target.name] = figures["cpu_us"]
            return figure(figures)

        self.row(case, what, unit, self.each(measure))
        self.cpu_rows(case, cpu)

    def p1(self):
        for body, what in (("random-100k.bin", "100 KB random"), ("text-100k.html", "100 KB text")):
            self.throughput("P1", f"{what}, 10 connections", "MB/s", f"http://127.0.0.1:{self.origin}/{body}", 10,
                            lambda figures: figures["bytes"] / figures["seconds"] / 1e6)

    def p2(self):
        self.throughput("P2", "1 KB, 50 connections", "req/s", f"http://127.0.0.1:{self.origin}/text-1k.html", 50,
                        lambda figures: figures["requests"] / figures["seconds"])

    def p3(self):
        url = f"http://127.0.0.1:{self.origin}/text-1k.html"
        latencies = self.each(lambda target: wrk(target, url, 1, 1, self.args.duration))
        for key, what in (("p50_us", "p50"), ("p99_us", "p99")):
            self.row("P3", f"1 KB, one connection, {what}", "us",
                     {name: figures[key] for name, figures in latencies.items()}, lower_better=True)

    def p4(self):
        url = f"http://127.0.0.1:{self.origin}/random-32m.bin"
        window = self.args.duration
        fairness, share = {}, {}
        for target in self.targets:
            alone, alone_seconds, alone_resets = clients.fan_out(target.port, url + "?p4-alone", 1, window)
            settle(target)
            counts, seconds, resets = clients.fan_out(target.port, url + "?p4", 64, window)
            settle(target)
            if alone_resets or resets:
                self.notes.append(f"P4 {target.name}: {alone_resets + resets} connection(s) reset mid-body")
            fairness[target.name] = max(counts) / min(counts) if min(counts) else float("inf")
            share[target.name] = (sum(counts) / seconds) / (alone[0] / alone_seconds)
            if target.accelerator:
                links = {line.get("link") for line in target.accelerator.request_lines()
                         if line.get("url", "").endswith("?p4")}
                self.notes.append(f"P4 {target.name}: the 64 requests came on {len(links)} HTTP link(s) "
                                  f"of vxaccel ({', '.join(sorted(links))})")
        self.row("P4", "64 at once: max/min bytes", "ratio", fairness, lower_better=True)
        self.row("P4", "64 at once: total / one alone", "ratio", share)

    def p5(self):
        """On an accelerator of its own that takes the link for a slow one (the
        product's case): the others take loopback for what it is, a link faster
        than any engine, over which text goes plain."""
        files = self.corpus
        accelerator = self.slow_link
        accelerator.start()
        for name, _, _ in files:
            clients.fetch(accelerator.port, f"http://127.0.0.1:{self.origin}/{name}?p5")
        wanted = {f"http://127.0.0.1:{self.origin}/{name}?p5" for name, _, _ in files}
        wait_until(lambda: wanted <= {line.get("url") for line in accelerator.request_lines()},
                   "the statistics of the corpus")
        by_url = {line["url"]: line for line in accelerator.request_lines() if line.get("url") in wanted}
        kinds = {}
        for name, kind, _ in files:
            line = by_url[f"http://127.0.0.1:{self.origin}/{name}?p5"]
            origin_in, link_out = kinds.get(kind, (0, 0))
            kinds[kind] = (origin_in + int(line["origin_in"]), link_out + int(line["link_out"]))
        for kind, (origin_in, link_out) in kinds.items():
            self.notes.append(f"P5 {accelerator.name} {kind}: {origin_in} bytes from the origin, "
                              f"{link_out} on the link ({100 * link_out / origin_in:.1f}%)")
        total_in = sum(v[0] for v in kinds.values())
        total_out = sum(v[1] for v in kinds.values())
        self.row("P5", "corpus: link / origin bytes (slow link)", "%", {"ours": 100 * total_out / total_in},
                 lower_better=True)

    def p6(self):
        url = f"http://127.0.0.1:{self.origin}/text-1k.html"
        idle, per = {}, {100: {}, 1000: {}}
        for target in self.targets:
            if target.pid is None:
                continue
            idle[target.name] = tree_rss(target.pid)
            for count in (100, 1000):
                held = clients.OpenConnections(target.port, url, count)
                try:
                    rss = settled_rss(target, count)
                finally:
                    held.close()
                settle(target)
                per[count][target.name] = rss
        self.row("P6", "RSS idle", "MB", {n: v / 1024 for n, v in idle.items()}, lower_better=True)
        for count in (100, 1000):
            self.row("P6", f"RSS with {count} open", "MB", {n: v / 1024 for n, v in per[count].items()},
                     lower_better=True)
        self.row("P6", "per open connection (1000)", "KB",
                 {n: (per[1000][n] - idle[n]) / 1000 for n in idle}, lower_better=True)

    def cpu_rows(self, case, cpu):
        """The CPU time per request of the chains; ours split by process."""
        self.row(case, "  CPU per request, chain", "us", {n: sum(by.values()) for n, by in cpu.items() if by},
                 lower_better=True)
        for process in ("vxproxy", "vxaccel"):
            self.row(case, f"  CPU per request, {process}", "us",
                     {n: by[process] for n, by in cpu.items() if process in by}, lower_better=True)

    def check_errors(self, case, target, figures):
        if figures["errors"] or figures["status_errors"]:
            self.notes.append(f"{case} {target.name}: {figures['errors']} socket errors and "
                              f"{figures['status_errors']} non-2xx answers in {figures['requests']} requests")


def tree_rss(pid):
    return sum(status_value(p, "VmRSS") for p in servers.process_tree(pid))


def settled_rss(target, count):
    """The resident memory once the held connections are all taken: ours has
    a worker thread per connection; the peers are read once their memory no
    longer grows."""
    if target.accelerator:
        base = target.accelerator.base_threads
        wait_until(lambda: busy_threads(target.pid) >= base + count, "the proxy's workers", 60)
    return steady(lambda: tree_rss(target.pid))


def steady(read, still=0.5, bound=30.0):
    """read()'s value once it has not changed for still seconds."""
    last, since, start = None, time.monotonic(), time.monotonic()
    while time.monotonic() - since < still and time.monotonic() - start < bound:
        value = read()
        if value != last:
            last, since = value, time.monotonic()
        time.sleep(0.05)
    return last


def print_table(bench, cores):
    names = [t.name for t in bench.targets]
    header = ["case", "figure", "unit"] + names
    lines = [header]
    for case, what, unit, values, _ in bench.rows:
        direct = values.get("direct")
        cells = [case, what, unit]
        for name in names:
            value = values.get(name)
            if value is None:
                cells.append("-")
            elif case == "P3" and name != "direct" and direct is not None:
                cells.append(f"{value:.0f} (+{value - direct:.0f})")
            elif direct and name != "direct" and case in ("P1", "P2"):
                cells.append(f"{value:.1f} ({value / direct:.2f})")
            else:
                cells.append(f"{value:.1f}" if value < 100 else f"{value:.0f}")
        lines.append(cells)
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    print()
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for line in lines[1:]:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(line, widths)) + " |")
    print()
    print("Ratios to direct in parentheses (P1, P2: the share of direct's rate); P3: what ours and the peers add")
    print("to direct, in microseconds.")
    for note in bench.notes:
        print(f"  {note}")
    print_load(cores)


def print_load(cores):
    load = os.getloadavg()
    print(f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} on {cores} cores")
    if load[0] > cores / 2:
        print(f"WARNING: the load is above half the cores ({cores / 2:.0f}): other work moves these figures")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build tree with bin/ and lib/")
    parser.add_argument("--duration", type=int, default=4, help="seconds of each timed run")
    parser.add_argument("--accel-config", default="",
                        help="more global lines of vxaccel's configuration, e.g. 'workers = 8'")
    parser.add_argument("--cases", default=",".join(ALL_CASES), help="the cases to run, e.g. P1,P3")
    args = parser.parse_args()
    cases = [c.strip().upper() for c in args.cases.split(",") if c.strip()]
    for tool in ("wrk", servers.NGINX, servers.TINYPROXY):
        if not shutil.which(tool):
            sys.exit(f"proxybench: {tool} is missing: run scripts/setup")
    cores = os.cpu_count()
    print_load(cores)

    root = Path(tempfile.mkdtemp(prefix="vxproxybench."))
    # nginx's workers and tinyproxy run as nobody when started by root.
    root.chmod(0o755)
    processes = servers.Processes(root)
    try:
        html = root / "html"
        corpus_list = corpus.write_origin(html)
        origin = servers.start_origin(processes, html)
        nginx_chain = servers.start_nginx_chain(processes, origin)
        tinyproxy_chain = servers.start_tinyproxy_chain(processes)
        targets = [Target("direct", origin)]
        for login in (True, False):
            accelerator = servers.Accelerator(processes, Path(args.build).resolve(), login,
                                              "".join(line.strip() + "\n" for line in args.accel_config.split(";")))
            accelerator.start()
            # The first request logs in; the link then stays up.
            clients.fetch(accelerator.port, f"http://127.0.0.1:{origin}/text-1k.html")
            wait_until(lambda: "notice: ended http" in accelerator.output(), "the first worker's end")
            accelerator.base_threads = steady(lambda: busy_threads(accelerator.proxy.pid))
            targets.append(Target(accelerator.name, accelerator.port, accelerator.proxy.pid,
                                  (("vxproxy", accelerator.proxy.pid), ("vxaccel", accelerator.server.pid)),
                                  accelerator))
        for name, port, hops in (("nginx x2", nginx_chain, ("nginx-hop1", "nginx-hop2")),
                                 ("tinyproxy x2", tinyproxy_chain, ("tinyproxy-hop1", "tinyproxy-hop2"))):
            chain = tuple((hop, processes.pid_of(hop)) for hop in hops)
            targets.append(Target(name, port, chain[0][1], chain))

        expected = (html / "text-1k.html").read_bytes()
        for target in targets:
            answer = clients.fetch(target.port, f"http://127.0.0.1:{origin}/text-1k.html")
            head, _, body = answer.partition(b"\r\n\r\n")
            if not head.startswith(b"HTTP/1.1 200") and not head.startswith(b"HTTP/1.0 200") or body != expected:
                sys.exit(f"proxybench: {target.name} does not serve the origin's page; it answered:\n"
                         f"{answer[:400].decode(errors='replace')}\n(logs in {root})")

        bench = Bench(args, origin, targets)
        bench.corpus = corpus_list
        bench.slow_link = servers.Accelerator(processes, Path(args.build).resolve(), True, "link_kbps = 0\n",
                                              "ours-slow-link")
        for case in cases:
            print(f"running {case} ...", flush=True)
            getattr(bench, case.lower())()
        print_table(bench, cores)
    finally:
        processes.stop_all()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
