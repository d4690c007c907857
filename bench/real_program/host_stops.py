#!/usr/bin/env python3
# Which stalls were the virtual machine's host taking the CPU away. On a guest whose host caps its
# CPU time, a vCPU is now and then not run at all for a whole period of the host's scheduler
# (100 ms here) while every core is busy: no code in the guest runs then, and the guest's own
# clocks and scheduler do not see it (no steal time is reported). The guest's timer samples show it
# as a gap on that CPU while it was not idle.
#
#   host_stops.py record DATA CPUS command...   runs the command with 1 kHz samples of CPUS
#                                               (e.g. 6,7), every task on them
#   host_stops.py report DATA COMM [STALLS]     lists the stops on those CPUs; with STALLS (the
#                                               benchmarks' "stall ..." lines, QUILLOMAR_BENCH_STALLS),
#                                               how much of each stall the thread of COMM (the
#                                               process's main thread) spent on a stopped CPU
import bisect, re, subprocess, sys

MIN_STOP = 0.02  # a CPU busy at 1 kHz that goes 20 ms without a sample was not run


def record(data, cpus, command):
    return subprocess.call(['perf', 'record', '-q', '-a', '-C', cpus, '-e', 'cpu-clock/freq=1000/',
                            '-k', 'CLOCK_MONOTONIC', '-o', data, '--'] + command)


def samples(data):
    out = subprocess.run(['perf', 'script', '-i', data, '-F', 'comm,pid,tid,cpu,time'],
                         capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        m = re.match(r'\s*(.+?)\s+(\d+)/(\d+)\s+\[(\d+)\]\s+([\d.]+):', line)
        if m:
            rows.append((float(m.group(5)), int(m.group(4)), m.group(1), int(m.group(2)), int(m.group(3))))
    rows.sort()
    return rows


def stops(rows):
    """(cpu, start, end, task before) for each gap on a CPU that was running a task, not idle."""
    last = {}
    found = []
    for t, cpu, comm, pid, tid in rows:
        if cpu in last:
            lt, ltid, lcomm = last[cpu]
            if t - lt >= MIN_STOP and ltid != 0:
                found.append((cpu, lt, t, f'{lcomm}/{ltid}'))
        last[cpu] = (t, tid, comm)
    return found


class HostStops:
    """The stops of a recording, and how much of an interval the host took from a process's
    main thread (its tid is its pid; COMM is its name, cut to 15 characters as the kernel keeps it)."""

    def __init__(self, data, comm):
        rows = samples(data)
        self.found = stops(rows)
        self.main = [(t, cpu) for t, cpu, cm, pid, tid in rows if cm == comm[:15] and pid == tid]
        self.times = [t for t, _ in self.main]

    def cpu_at(self, at):
        """The CPU the main thread last ran on before `at`."""
        i = bisect.bisect_right(self.times, at)
        return self.main[i - 1][1] if i else None

    def stopped(self, start, end):
        cpu = self.cpu_at(start)
        return cpu, sum(max(0.0, min(b, end) - max(a, start)) for c, a, b, _ in self.found if c == cpu)


def report(data, comm, stalls_log):
    host = HostStops(data, comm)
    for cpu, a, b, task in host.found:
        print(f'stop cpu {cpu} {1000 * (b - a):6.1f} ms at {a:.4f} (running {task})')
    if not stalls_log:
        return
    for line in open(stalls_log):
        m = re.match(r'stall ([\d.]+) ms .*: ([\d.]+),([\d.]+)', line)
        if not m:
            continue
        s, e = float(m.group(2)), float(m.group(3))
        cpu, stopped = host.stopped(s, e)
        print(f'stall {1000 * (e - s):6.1f} ms at {s:.4f}: main thread on cpu {cpu}, '
              f'{1000 * stopped:6.1f} ms of it stopped by the host, {1000 * (e - s - stopped):6.1f} ms not')


if __name__ == '__main__':
    if len(sys.argv) >= 5 and sys.argv[1] == 'record':
        sys.exit(record(sys.argv[2], sys.argv[3], sys.argv[4:]))
    if len(sys.argv) in (4, 5) and sys.argv[1] == 'report':
        report(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) == 5 else None)
        sys.exit(0)
    print(__doc__ or 'usage: host_stops.py record DATA CPUS command... | report DATA COMM [STALLS]')
    sys.exit(2)
