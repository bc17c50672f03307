#!/usr/bin/python3
"""Writes docs/performance.md and its plots from the results of scripts/bench.

Usage: bench_report.py RESULTS_DIR REPORT.md IMAGES_DIR

RESULTS_DIR holds, per program, NAME.out (standard output), NAME.err and
NAME.status, or NAME.missing when it was not built; native.out is Google
Benchmark's JSON; orvel.size the stripped program's size in bytes. Figures
are the lines of standard output that begin with {"metric": (and
{"series": for plots). A program that printed none is "not measured".
"""
import datetime
import json
import os
import re
import subprocess
import sys

# The programs whose figures the report expects, in the order shown.
PROGRAMS = ["startup_bench", "doc_start_bench", "native", "bridge_bench",
            "channel_bench", "soak_bench"]


def read(path, default=""):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return default


def shared_lines(text):
    """The metric and series objects of one program's output."""
    metrics, series = [], []
    for line in text.splitlines():
        line = line.strip()
        if not (line.startswith('{"metric":') or line.startswith('{"series":')):
            continue
        try:
            obj = json.loads(line)
        except ValueError:
            continue
        (metrics if "metric" in obj else series).append(obj)
    return metrics, series


def old_bridge_format(text):
    """bridge_bench's earlier text (best of three rounds, not alternating medians)."""
    floor = re.search(r"engine floor[^:]*:\s*([0-9.]+) calls/s", text)
    if not floor:
        return []
    base = float(floor.group(1))
    out = []
    for name, pattern in (("invoke_scheme_sequential", r"ipc custom scheme:\s*([0-9.]+)"),
                          ("invoke_post_message_sequential", r"post-message:\s*([0-9.]+)")):
        m = re.search(pattern, text)
        if m:
            value = float(m.group(1))
            out.append({"metric": name, "value": value, "unit": "calls/s",
                        "baseline": "scheme fetch floor", "baseline_value": base,
                        "ratio": value / base if base else None, "goal": ">= 0.95",
                        "rounds": 3,
                        "detail": "earlier output format: best of 3 rounds, not a median"})
    return out


def native_metrics(text):
    try:
        data = json.loads(text)
    except ValueError:
        return []
    wanted = {"BM_GrantedLocalCall": ("handle_page_request_local", "<= 2 us",
                                      "granted local call, synchronous plugin"),
              "BM_GrantedRemoteCall": ("handle_page_request_remote", "<= 5 us",
                                       "remote call tried against the three URL patterns")}
    out = []
    for b in data.get("benchmarks", []):
        if b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"].rsplit("_", 1)[0])
        if name not in wanted:
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}.get(b.get("time_unit", "ns"), 1e-3)
        metric, goal, what = wanted[name]
        out.append({"metric": metric, "value": b["real_time"] * scale, "unit": "us",
                    "baseline": None, "baseline_value": None, "ratio": None, "goal": goal,
                    "rounds": b.get("repetitions", 5),
                    "detail": "Google Benchmark, median of %s repetitions: %s"
                              % (b.get("repetitions", 5), what)})
    return out


def met(m):
    """'yes', 'no', '' (nothing to judge) or 'not measured'."""
    value, goal = m.get("value"), (m.get("goal") or "").strip()
    if value is None:
        return "not measured"
    base, ratio = m.get("baseline_value"), m.get("ratio")
    g = re.fullmatch(r"(<=|>=)\s*baseline\s*\+\s*([0-9.]+)\s*\S*", goal)
    if g and base is not None:
        return "yes" if value - base <= float(g.group(2)) else "no"
    g = re.fullmatch(r"(<=|>=)\s*([0-9.]+)\s*(\S*)", goal)
    if not g:
        return ""
    bound = float(g.group(2))
    subject = ratio if (not g.group(3) and ratio is not None) else value
    ok = subject <= bound if g.group(1) == "<=" else subject >= bound
    return "yes" if ok else "no"


def fmt(x, digits=3):
    if x is None:
        return "—"
    if isinstance(x, (int, float)):
        if abs(x) >= 1000:
            return "{:,.0f}".format(x)
        return ("{:.%dg}" % digits).format(x) if abs(x) < 1 else "{:.2f}".format(x).rstrip("0").rstrip(".")
    return str(x)


def machine():
    model = ""
    for line in read("/proc/cpuinfo").splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    try:
        webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"],
                                capture_output=True, text=True).stdout.strip()
    except OSError:
        webkit = "unknown"
    return os.cpu_count(), model, webkit


def gnuplot(script):
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True, capture_output=True)
        return True
    except (OSError, subprocess.CalledProcessError) as e:
        print("bench_report: gnuplot failed: %s" % e, file=sys.stderr)
        return False


def plot_rates(metrics, path, work):
    rows = [m for m in metrics if m.get("unit") == "calls/s" and m.get("value") is not None
            and m.get("baseline_value") is not None]
    if not rows:
        return False
    data = os.path.join(work, "rates.dat")
    with open(data, "w") as f:
        for m in rows:
            f.write('"%s" %f %f\n' % (m["metric"].replace("_", " "), m["value"],
                                      m["baseline_value"]))
    return gnuplot("""
set terminal pngcairo size 900,500 font ",10"
set output "%s"
set title "Calls per second: bridge vs the engine's floor (same run)"
set ylabel "calls/s"
set style data histograms
set style histogram clustered gap 2
set style fill solid 0.8 border -1
set boxwidth 0.9
set yrange [0:*]
set offsets 0, 0, graph 0.1, 0
set grid ytics
set key top left
set xtics noenhanced
plot "%s" using 2:xtic(1) title "bridge", "" using 3 title "floor"
""" % (path, data))


def plot_soak(series, path, work):
    points = sorted((s["x"], s["y"]) for s in series if s.get("series") == "soak_rss")
    if not points:
        return False
    data = os.path.join(work, "soak.dat")
    with open(data, "w") as f:
        for x, y in points:
            f.write("%d %f\n" % (x, y / 1024.0))
    return gnuplot("""
set terminal pngcairo size 900,500 font ",10"
set output "%s"
set title "Host resident memory over the soak (calls and events, 10,000 of each per block)"
set xlabel "calls settled (and events delivered)"
set ylabel "VmRSS (MB)"
set format x "%%.0s%%c"
set yrange [0:*]
set grid
set key bottom right
plot "%s" using 1:2 with linespoints lw 2 pt 7 title "host VmRSS", \
     %f with lines dt 2 lw 1 title "after the first block + 5%%"
""" % (path, data, points[0][1] / 1024.0 * 1.05))


def main():
    results, report, images = sys.argv[1:4]
    os.makedirs(images, exist_ok=True)
    rows, series, notes = [], [], []
    for program in PROGRAMS:
        out = read(os.path.join(results, program + ".out"))
        status = read(os.path.join(results, program + ".status"), "").strip()
        if os.path.exists(os.path.join(results, program + ".missing")):
            rows.append({"program": program, "metric": program, "value": None,
                         "detail": "not measured: the program is not built"})
            continue
        if program == "native":
            found, more = native_metrics(out), []
        else:
            found, more = shared_lines(out)
            if not found and program == "bridge_bench":
                found = old_bridge_format(out)
        if status and status != "0":
            notes.append("%s ended with status %s; its last error lines:\n\n```\n%s\n```"
                         % (program, status, "\n".join(read(os.path.join(
                             results, program + ".err")).strip().splitlines()[-8:])))
        if not found:
            rows.append({"program": program, "metric": program, "value": None,
                         "detail": "not measured: no figures in the shared format"})
        for m in found:
            m["program"] = program
            rows.append(m)
        series += more
    size = read(os.path.join(results, "orvel.size")).strip()
    rows.append({"program": "strip", "metric": "orvel_stripped_size",
                 "value": int(size) / 1e6 if size else None, "unit": "MB", "baseline": None,
                 "baseline_value": None, "ratio": None, "goal": "<= 5 MB", "rounds": 1,
                 "detail": "a stripped copy of the release program (%s bytes)" % (size or "?")})

    rate_png = os.path.join(images, "bench-calls-per-second.png")
    soak_png = os.path.join(images, "bench-soak-rss.png")
    has_rates = plot_rates(rows, rate_png, results)
    has_soak = plot_soak(series, soak_png, results)

    cores, model, webkit = machine()
    load = read(os.path.join(results, "loadavg")).strip() or "unknown"
    # When the run began (the load average is noted first), else now.
    stamp = os.path.join(results, "loadavg")
    began = os.path.getmtime(stamp) if os.path.exists(stamp) else None
    now = datetime.datetime.fromtimestamp(began, datetime.timezone.utc) if began else \
        datetime.datetime.now(datetime.timezone.utc)
    now = now.strftime("%Y-%m-%d %H:%M UTC")
    lines = [
        "# Performance",
        "",
        "Generated by `scripts/bench` on %s: %d cores (%s), WebKitGTK %s, release build, "
        "under Xvfb; load average when the run began: %s. Figures vary with the machine's "
        "load; every ratio compares two paths measured in the same run."
        % (now, cores or 0, model or "unknown CPU", webkit, load),
        "",
        "Command: `scripts/bench`",
        "",
        "| Figure | Value | Baseline | Ratio | Goal | Met? | How |",
        "| --- | --- | --- | --- | --- | --- | --- |",
    ]
    for m in rows:
        value = m.get("value")
        unit = m.get("unit") or ""
        v = "not measured" if value is None else "%s %s" % (fmt(value), unit)
        b = "—"
        if m.get("baseline"):
            b = "%s (%s %s)" % (m["baseline"], fmt(m.get("baseline_value")), unit)
        lines.append("| `%s` | %s | %s | %s | %s | %s | %s |" % (
            m["metric"], v.strip(), b, fmt(m.get("ratio")), m.get("goal") or "—", met(m),
            (m.get("detail") or "").replace("|", "/")))
    lines += ["", "## Plots", ""]
    lines.append("![Calls per second](images/bench-calls-per-second.png)" if has_rates
                 else "Calls per second: not measured (no bridge figures with a floor).")
    lines.append("")
    lines.append("![Resident memory over the soak](images/bench-soak-rss.png)" if has_soak
                 else "Resident memory over the soak: not measured.")
    others = sorted(f[:-4] for f in os.listdir(results)
                    if f.endswith(".out") and f[:-4] not in PROGRAMS)
    if others:
        lines += ["", "## Other benchmark programs (their own text)", ""]
        for name in others:
            # The accessibility bus the session starts prints a greeting of its own.
            text = "\n".join(line for line in read(os.path.join(results, name + ".out")).splitlines()
                             if not line.startswith("SpiRegistry daemon"))
            status = read(os.path.join(results, name + ".status")).strip()
            if status and status != "0":
                errors = read(os.path.join(results, name + ".err")).strip().splitlines()
                text += "\n(ended with status %s; last error line: %s)" % (
                    status, errors[-1] if errors else "none")
            lines += ["### %s" % name, "", "```", text.strip() or "(no output)", "```", ""]
    if notes:
        lines += ["", "## Programs that failed", ""] + [n + "\n" for n in notes]
    lines += ["", "What each program measures, and how: [benchmarks.md](benchmarks.md)."]
    with open(report, "w", encoding="utf-8") as f:
        f.write("\n".join(lines).rstrip() + "\n")
    print("bench_report: wrote %s" % report)


if __name__ == "__main__":
    main()
