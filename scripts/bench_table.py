#!/usr/bin/env python3
"""Formats Google Benchmark JSON files (one per benchmark program) into the table of
the library's speed rows, and optionally writes the same rows as JSON.

The rows are not listed here: every benchmark that is a row says so in its label
(bench/bench_rows.h), naming the counter shown, its targets and its peers, so a new
row needs no change to this script. Each figure is the median over the repetitions
with the minimum and maximum beside it. A row or peer whose output check failed (the
benchmark ended with an error), a row that did not check its output, and a target
missed all make the exit status non-zero.

    bench_table.py [--json FILE] [--note TEXT] RESULTS.json...
"""
import argparse
import json
import platform
import statistics
import sys
from pathlib import Path

# Figures where smaller is better; a ratio of two of them is the peer's over ours.
LOWER_IS_BETTER = {"median_ms", "ms", "seconds", "MiB"}


def parse_label(label):
    """{"row": ..., "show": ..., "target": ..., "peers": ...} from a row's label."""
    fields = {}
    for part in (label or "").split(";"):
        key, sep, value = part.partition("=")
        if sep:
            fields[key.strip()] = value.strip()
    return fields


class Run:
    """The repetitions of one benchmark run: counters, label, errors."""

    def __init__(self, program, name):
        self.program, self.name = program, name
        self.reps, self.label, self.error = [], {}, None

    def figure(self, counter):
        values = [r[counter] for r in self.reps if counter in r]
        if not values and counter == "ms":
            values = [r["real_time"] * unit_scale(r.get("time_unit", "ns"), "ms")
                      for r in self.reps if "real_time" in r]
        if not values:
            return None
        return {"median": statistics.median(values), "min": min(values), "max": max(values),
                "repetitions": len(values)}

    def checked(self):
        return bool(self.reps) and all(r.get("checked") == 1 for r in self.reps)


def unit_scale(unit, to):
    seconds = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return seconds[unit] / seconds[to]


def load(paths):
    """{(program, run name): Run} over every file, and the context of the first."""
    runs, context = {}, None
    for path in paths:
        try:
            data = json.loads(Path(path).read_text())
        except (OSError, ValueError) as error:
            print(f"bench_table: skipping {path}: {error}", file=sys.stderr)
            continue
        context = context or data.get("context", {})
        program = Path(path).stem
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            name = b.get("run_name", b["name"])
            run = runs.setdefault((program, name), Run(program, name))
            if b.get("label"):
                run.label = parse_label(b["label"])
            if b.get("error_occurred"):
                run.error = b.get("error_message", "failed")
            else:
                run.reps.append(b)
    return runs, context


def find(runs, program, name):
    """The run called name, or name plus "/..." (suffixes the library appends)."""
    for (prog, run_name), run in runs.items():
        if prog == program and (run_name == name or run_name.startswith(name + "/")):
            return run
    return None


def fmt(value, unit):
    if value is None:
        return "—"
    if unit in ("median_ms", "ms"):
        unit = "ms"
    number = f"{value:,.0f}" if abs(value) >= 100 else f"{value:.3g}"
    return f"{number} {unit}"


def fmt_figure(figure, unit):
    if figure is None:
        return "—"
    spread = ""
    if figure["repetitions"] > 1:
        spread = f" ({fmt(figure['min'], '').strip()}–{fmt(figure['max'], unit)})"
    return fmt(figure["median"], unit) + spread


def ratio_of(ours, peer, unit):
    if not ours or not peer or not ours["median"] or not peer["median"]:
        return None
    if unit in LOWER_IS_BETTER:
        return peer["median"] / ours["median"]
    return ours["median"] / peer["median"]


def judge(target, figure, first_ratio):
    """(met or None when it can not be judged, value) for one target text."""
    for op in (">=", "<="):
        if op in target:
            counter, _, goal = target.partition(op)
            counter, goal = counter.strip(), float(goal)
            value = first_ratio if counter == "ratio" else (figure or {}).get("median")
            if value is None:
                return None, None
            return (value >= goal if op == ">=" else value <= goal), value
    raise ValueError(f"bad target '{target}'")


def target_text(target):
    counter, op, goal = (target.partition(">=") if ">=" in target else target.partition("<="))
    sign = "≥" if op == ">=" else "≤"
    if counter.strip() == "ratio":
        return f"{sign} {float(goal):g}x the first peer"
    return f"{sign} {float(goal):,g} {'ms' if counter.strip() == 'median_ms' else counter.strip()}"


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def machine(context, note):
    caches = ", ".join(f"L{c['level']} {c['size'] // 1024} KiB"
                       for c in context.get("caches", []) if c.get("type") != "Instruction")
    load = context.get("load_avg") or []
    load_text = f"; load average {load[0]:.1f} at the start" if load else ""
    return (f"Machine: {cpu_model()}, {context.get('num_cpus', '?')} CPUs at "
            f"{context.get('mhz_per_cpu', '?')} MHz ({caches}), {platform.system()} "
            f"{platform.release()}; {note or 'unpinned'}; median of the repetitions with "
            f"min–max in brackets{load_text}.")


def build_rows(runs):
    """Every row the benchmarks declared, by program and run name (the runs' own order
    is shuffled by the random interleaving), judged."""
    rows = []
    for (program, name), run in sorted(runs.items()):
        if "row" not in run.label:
            continue
        unit = run.label.get("show", "Mpix/s")
        figure = run.figure(unit)
        peers = []
        for peer_name in filter(None, run.label.get("peers", "").split("|")):
            peer = find(runs, program, peer_name)
            peer_figure = peer.figure(unit) if peer else None
            peers.append({
                "run": peer_name,
                "what": (peer.label.get("peer") if peer else None) or peer_name,
                "figure": peer_figure,
                "ratio": ratio_of(figure, peer_figure, unit),
                "checked": bool(peer and peer.checked()),
                "error": peer.error if peer else "not in this run",
            })
        first_ratio = peers[0]["ratio"] if peers else None
        targets = []
        for t in filter(None, run.label.get("target", "").split(",")):
            met, value = judge(t.strip(), figure, first_ratio)
            targets.append({"target": t.strip(), "text": target_text(t.strip()), "value": value,
                            "met": met})
        rows.append({"operation": run.label["row"], "program": program, "run": name,
                     "unit": unit, "figure": figure, "checked": run.checked(),
                     "error": run.error, "peers": peers, "targets": targets,
                     "counters": {k: run.figure(k)["median"]
                                  for k in filter(None, run.label.get("also", "").split("|"))
                                  if run.figure(k)}})
    return rows


def render(rows):
    lines = ["| Operation | gravelux | Peers in the same run (ratio) | Target | Checked | Met |",
             "|---|---|---|---|---|---|"]
    for row in rows:
        ours = (f"failed: {row['error']}" if row["error"]
                else fmt_figure(row["figure"], row["unit"]))
        for key, value in row["counters"].items():
            ours += f", {key} {value:.3g}"
        peers = []
        for p in row["peers"]:
            text = (f"{p['what']}: failed: {p['error']}" if p["error"] and not p["figure"]
                    else f"{p['what']}: {fmt_figure(p['figure'], row['unit'])}")
            if p["ratio"] is not None:
                text += f" ({p['ratio']:.2f}x)"
            peers.append(text)
        checked = row["checked"] and all(p["checked"] for p in row["peers"])
        met = [t["met"] for t in row["targets"]]
        met_text = "—" if not met else ("yes" if all(m is True for m in met) else "no")
        lines.append(f"| {row['operation']} | {ours} | {'<br>'.join(peers) or '—'} | "
                     f"{'; '.join(t['text'] for t in row['targets']) or 'report'} | "
                     f"{'yes' if checked else 'NO'} | {met_text} |")
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", help="also write the rows to this file as JSON")
    parser.add_argument("--note", help="how the run was made (pinning), for the machine line")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args(argv[1:])

    runs, context = load(args.results)
    rows = build_rows(runs)
    print(render(rows))
    if context:
        print("\n" + machine(context, args.note))

    unchecked = [r["operation"] for r in rows
                 if not r["checked"] or not all(p["checked"] for p in r["peers"])]
    missed = [r["operation"] for r in rows if any(t["met"] is not True for t in r["targets"])]
    if unchecked:
        print(f"Checks failed or missing: {', '.join(unchecked)}")
    print(f"Targets missed: {len(missed)}" + (f" ({', '.join(missed)})" if missed else ""))
    if args.json:
        Path(args.json).write_text(json.dumps(
            {"note": args.note, "machine": machine(context or {}, args.note), "rows": rows},
            indent=2, ensure_ascii=False) + "\n")
    if not rows:
        print("bench_table: no rows in the results", file=sys.stderr)
        return 1
    return 1 if unchecked or missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
