// How a benchmark becomes a row of the speed table that scripts/bench_table.py
// prints. A row benchmark labels itself with the row's name, the figure shown, its
// targets and the peers beside it (benchmarks of the same program); every row and
// every peer checks its output against a plain form and fails the run when the check
// does not hold, so no figure in the table comes from wrong output.
//
// Label grammar (read by bench_table.py): "row=NAME;show=COUNTER;target=T[,T];
// peers=RUN[|RUN];also=COUNTER[|COUNTER]". A target is "COUNTER>=X" or "COUNTER<=X" on the row's
// own median, or "ratio>=X": the row's figure over the first peer's.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

struct BenchRow {
  std::string name;     // the operation, as the table shows it
  std::string show;     // the counter shown, e.g. "Mpix/s", "fps", "median_ms"
  std::string targets;  // comma-separated targets, empty for a row that only reports
  std::string peers;    // run names of the peers, '|'-separated, the first one the target's
  std::string also;     // further counters shown beside the figure, '|'-separated
};

inline void DeclareRow(benchmark::State& state, const BenchRow& row) {
  std::string label = "row=" + row.name + ";show=" + row.show;
  if (!row.targets.empty()) label += ";target=" + row.targets;
  if (!row.peers.empty()) label += ";peers=" + row.peers;
  if (!row.also.empty()) label += ";also=" + row.also;
  state.SetLabel(label);
}

// A peer's label: the plain form it stands for, shown beside its figure.
inline void DeclarePeer(benchmark::State& state, const std::string& what) {
  state.SetLabel("peer=" + what);
}

// Records a check of the benchmark's output. A failed check ends the benchmark with
// an error, which the table reports and which fails scripts/bench.sh.
inline bool CheckOutput(benchmark::State& state, bool ok, const std::string& what) {
  if (!ok) {
    state.SkipWithError(("check failed: " + what).c_str());
    return false;
  }
  state.counters["checked"] = 1;
  return true;
}
