#!/usr/bin/env python3
"""Formats Google Benchmark JSON files (one per benchmark program) into the table of
the library's speed rows: operation, gravelux figure, peer figure from the same run,
ratio and target. Every figure is the median over the repetitions."""
import json
import platform
import sys
from pathlib import Path

# Operation, program, our benchmark, peer benchmark, peer label, target.
# Targets: ("ratio", x) ours / peer >= x; ("rate", x) ours >= x Mpix/s;
# ("ms", x) ours <= x milliseconds; ("report", None) shown only.
ROWS = [
    ("DXT1 encode", "dxt_bench", "BM_EncodeBlit/dxt1", "BM_StbDxtEncode/dxt1",
     "stb_dxt normal", ("ratio", 1.0)),
    ("DXT5 encode", "dxt_bench", "BM_EncodeBlit/dxt5", "BM_StbDxtEncode/dxt5",
     "stb_dxt DXT5", ("ratio", 1.0)),
    ("DXT1 decode", "dxt_bench", "BM_DecodeBlit/dxt1", "BM_SquishDecompressImage/dxt1",
     "libsquish DecompressImage", ("ratio", 1.0)),
    ("DXT1 block decode", "dxt_bench", "BM_DecodeBlocks/dxt1", "BM_SquishDecompressBlocks/dxt1",
     "libsquish Decompress", ("ratio", 1.0)),
    ("Box mip chain", "texlib_bench", "BM_GenerateMipLevelsBox", "BM_StbBoxMipChain",
     "stb_image_resize box", ("ratio", 4.0)),
    ("Triangle resize", "filters_bench", "BM_Triangle/500/333", "BM_StbTriangle/500/333",
     "stb_image_resize triangle", ("ratio", 1.0)),
    ("Linear resize", "filters_bench", "BM_Linear/500/333", "BM_StbTriangle/500/333",
     "stb_image_resize triangle", ("report", None)),
    ("Format conversion", "texlib_bench", "BM_ConvertR8G8B8ToR5G6B5Dithered", "BM_MemcpyR8G8B8",
     "memcpy", ("rate", 250.0)),
    ("Texture-set switch", "texture_set_bench", "BM_SelectTextureSet", None, None, ("ms", 5.0)),
    ("Demo start", "demo_start_bench", "BM_DemoStartToFirstFrame", None, None, ("ms", 150.0)),
]


def load(paths):
    """{program: {run name: median record}} and the context of the first file."""
    medians, context = {}, None
    for path in paths:
        try:
            data = json.loads(Path(path).read_text())
        except (OSError, ValueError) as error:
            print(f"bench_table: skipping {path}: {error}", file=sys.stderr)
            continue
        context = context or data.get("context", {})
        runs = medians.setdefault(Path(path).stem, {})
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            if b.get("error_occurred"):
                runs[b["run_name"]] = {"error": b.get("error_message", "failed")}
                continue
            runs[b.get("run_name", b["name"])] = b
    return medians, context


def find(medians, program, name):
    """The record whose run name is name, or name plus "/..." (iteration and manual-time
    suffixes that the benchmark library appends)."""
    for run, record in medians.get(program, {}).items():
        if run == name or run.startswith(name + "/"):
            return record
    return None


def rate(record):
    return None if record is None or "error" in record else record.get("Mpix/s")


def millis(record):
    if record is None or "error" in record:
        return None
    return record.get("median_ms")


def fmt(value, unit):
    if value is None:
        return "—"
    return f"{value:,.0f} {unit}" if value >= 100 else f"{value:.3g} {unit}"


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def machine(context):
    caches = ", ".join(f"L{c['level']} {c['size'] // 1024} KiB"
                       for c in context.get("caches", []) if c.get("type") != "Instruction")
    load = context.get("load_avg") or []
    load_text = f"; load average {load[0]:.1f} at the start" if load else ""
    return (f"Machine: {cpu_model()}, {context.get('num_cpus', '?')} CPUs at "
            f"{context.get('mhz_per_cpu', '?')} MHz ({caches}), {platform.system()} "
            f"{platform.release()}; one thread per benchmark, medians of the repetitions"
            f"{load_text}.")


def main(argv):
    medians, context = load(argv[1:])
    lines = ["| Operation | gravelux | Peer in the same run | Ratio | Target | Met |",
             "|---|---|---|---|---|---|"]
    missed = 0
    for operation, program, ours_name, peer_name, peer_label, (kind, goal) in ROWS:
        ours = find(medians, program, ours_name)
        peer = find(medians, program, peer_name) if peer_name else None
        ratio_text, target_text, met = "—", "report", "—"
        if kind == "ms":
            value = millis(ours)
            ours_text = fmt(value, "ms")
            target_text = f"≤ {goal:g} ms median"
            met = "—" if value is None else ("yes" if value <= goal else "no")
            peer_text = "—"
        else:
            value, peer_value = rate(ours), rate(peer)
            ours_text = fmt(value, "Mpix/s")
            peer_text = f"{peer_label}: {fmt(peer_value, 'Mpix/s')}" if peer_label else "—"
            ratio = value / peer_value if value and peer_value else None
            if ratio is not None:
                ratio_text = f"{ratio:.2f}x"
            if kind == "ratio":
                target_text = f"≥ {goal:.1f}x"
                met = "—" if ratio is None else ("yes" if ratio >= goal else "no")
            elif kind == "rate":
                target_text = f"≥ {goal:g} Mpix/s"
                met = "—" if value is None else ("yes" if value >= goal else "no")
            # The error of each encoder against the source, beside its speed.
            if ours and "rmse" in ours:
                ours_text += f", RMSE {ours['rmse']:.2f}"
            if peer and "rmse" in peer:
                peer_text += f", RMSE {peer['rmse']:.2f}"
        if ours is not None and "error" in ours:
            ours_text = f"failed: {ours['error']}"
        if met != "yes" and kind != "report":
            missed += 1
        lines.append(f"| {operation} | {ours_text} | {peer_text} | {ratio_text} | "
                     f"{target_text} | {met} |")
    print("\n".join(lines))
    if context:
        print("\n" + machine(context))
    print(f"Targets missed: {missed}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
