"""Tests of netns-run: broadcasts stay inside the private lab, and the lab leaves nothing behind.

  netns_test.py broadcast   a broadcast from node1 reaches node2 and node3, never the host
  netns_test.py teardown    exit status passes through; processes, namespaces, links all go
Exit 77 (skip) when not root.
"""
import os
import select
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NETNS_RUN = os.path.join(HERE, "..", "netns-run")
PROBE = os.path.join(HERE, "..", "udp_probe.py")
PYTHON = sys.executable
SKIP = 77


def check(condition, message):
    if not condition:
        print("FAIL:", message, file=sys.stderr)
        sys.exit(1)


def netns_run(args, timeout=90):
    return subprocess.run([NETNS_RUN] + args, capture_output=True, text=True, timeout=timeout)


def wait_until(condition, bound):
    """Whether condition() holds within bound seconds; looked at every 50 ms."""
    deadline = time.monotonic() + bound
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def processes_with(argument, program=None):
    """The processes of this host whose command line holds argument as one of its words (and,
    when given, whose program is program)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read().split(b"\0")
        except OSError:
            continue
        if argument.encode() in cmdline and (program is None or cmdline[0] == program.encode()):
            found.append(pid)
    return found


def host_links():
    out = subprocess.run(["ip", "-o", "link"], capture_output=True, text=True, check=True).stdout
    return sorted(line.split(":")[1].strip().split("@")[0] for line in out.splitlines())


def in_node(node, *command):
    return ["ip", "netns", "exec", node] + list(command)


# ---- runs inside the lab ---------------------------------------------------------------------


def lab(port, host_netns):
    nodes = os.environ["ZQ_NETNS_NODES"].split()
    check(nodes == ["node1", "node2", "node3"], "lab nodes: %r" % nodes)
    check(os.readlink("/proc/self/ns/net") != host_netns, "the lab runs in the host's namespace")

    seen = set()
    for node in nodes:
        ns = subprocess.run(
            in_node(node, "readlink", "/proc/self/ns/net"),
            capture_output=True,
            text=True,
            check=True,
        ).stdout.strip()
        check(ns != host_netns and ns not in seen, node + " shares a network namespace")
        seen.add(ns)
        out = subprocess.run(
            in_node(node, "ip", "-o", "link"), capture_output=True, text=True, check=True
        ).stdout
        names = sorted(line.split(":")[1].strip().split("@")[0] for line in out.splitlines())
        check(names == ["eth0", "lo"], "%s has interfaces %r" % (node, names))

    payloads = ["subnet-" + str(os.getpid()), "limited-" + str(os.getpid())]
    receivers = {}
    for node in nodes[1:]:
        proc = subprocess.Popen(
            in_node(node, PYTHON, PROBE, "recv", str(port), str(len(payloads)), "30"),
            stdout=subprocess.PIPE,
            text=True,
        )
        check(proc.stdout.readline().strip() == "ready", node + " receiver did not start")
        receivers[node] = proc

    sender = os.environ["ZQ_NETNS_ADDR_node1"]
    for address, payload in zip([os.environ["ZQ_NETNS_BROADCAST"], "255.255.255.255"], payloads):
        subprocess.run(
            in_node("node1", PYTHON, PROBE, "send", address, str(port), payload, "3"),
            check=True,
            timeout=30,
        )

    for node, proc in receivers.items():
        out, _ = proc.communicate(timeout=60)
        got = {tuple(line.split()) for line in out.splitlines()}
        check(proc.returncode == 0, "%s missed a broadcast, got %r" % (node, got))
        check(got == {(sender, p) for p in payloads}, "%s got %r" % (node, got))
    return 0


# ---- runs on the host ------------------------------------------------------------------------


def broadcast():
    links_before = host_links()
    # The host listens on the very port the lab uses, on all of its interfaces, and must hear
    # nothing. The OS picks the port, so it is free here; inside the lab every port is free.
    watcher = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    watcher.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    watcher.bind(("0.0.0.0", 0))
    port = watcher.getsockname()[1]
    host_netns = os.readlink("/proc/self/ns/net")

    result = netns_run(
        ["-n", "3", "--", PYTHON, os.path.abspath(__file__), "lab", str(port), host_netns]
    )
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr)
    check(result.returncode == 0, "the lab run failed with %d" % result.returncode)

    ready, _, _ = select.select([watcher], [], [], 1.0)
    check(not ready, "the host heard %r" % (watcher.recvfrom(2048) if ready else None,))
    check(host_links() == links_before, "the host's interfaces changed")
    return 0


def teardown():
    links_before = host_links()
    netns_before = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout

    result = netns_run(["--", "sh", "-c", "exit 3"])
    check(result.returncode == 3, "exit status %d instead of 3" % result.returncode)
    result = netns_run(["-n", "0", "--", "true"])
    check(result.returncode == 2, "a bad node count is not a usage error")

    # A process left running in a node, by a command that fails, is gone when netns-run returns.
    # The command ends only once the node's process runs (its command line holds the marker);
    # the process is killed with the lab and its entry goes once the kernel has reaped it.
    marker = "600.%d" % os.getpid()
    started = time.monotonic()
    result = netns_run(
        [
            "-n",
            "2",
            "--",
            "sh",
            "-c",
            "ip netns exec node2 sleep %s & "
            "until tr '\\0' ' ' </proc/$!/cmdline | grep -qF %s; do sleep 0.05; done; exit 5"
            % (marker, marker),
        ]
    )
    check(result.returncode == 5, "exit status %d instead of 5" % result.returncode)
    check(time.monotonic() - started < 60, "netns-run waited for the node's process")
    check(
        wait_until(lambda: not processes_with(marker), 30),
        "process %s outlived its lab" % processes_with(marker),
    )

    # Killing the runner takes the lab down with it: its process, its namespaces, its links.
    marker = "600.1%d" % os.getpid()
    proc = subprocess.Popen([NETNS_RUN, "--", "sleep", marker])
    running = wait_until(lambda: processes_with(marker, "sleep") or proc.poll() is not None, 60)
    check(running and proc.poll() is None, "the lab's process never started")
    proc.kill()
    proc.wait(timeout=30)
    check(
        wait_until(lambda: not processes_with(marker), 30),
        "process %s outlived its killed runner" % processes_with(marker),
    )
    wait_until(lambda: host_links() == links_before, 30)

    check(host_links() == links_before, "interfaces left on the host")
    netns_after = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    check(netns_after == netns_before, "namespaces left on the host")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "lab":
        return lab(int(argv[2]), argv[3])
    if os.geteuid() != 0:
        print("skipped: network namespaces need root")
        return SKIP
    if len(argv) == 2 and argv[1] == "broadcast":
        return broadcast()
    if len(argv) == 2 and argv[1] == "teardown":
        return teardown()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
