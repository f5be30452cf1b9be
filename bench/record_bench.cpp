// SPDX-License-Identifier: MIT
// Ending a recorded trial (its row formatted, appended and fsync'ed) against the floor:
// a bare 200-byte append and fsync to a file in the same folder. The difference should
// be no more than the formatting; the goal is a ratio within 1.2, read best from the
// interleaved benchmark's `ratio`, since fsync times drift with the disk's other load.
// The files go to a new folder inside BALDWIN_RECORD_BENCH_DIR if set (to measure a
// particular disk), else inside the system's temporary folder; it is removed at the end.
#include <benchmark/benchmark.h>

#include "bench_folder.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "record/record_file.h"
#include "record/trial_recorder.h"

namespace {

namespace fs = std::filesystem;

const std::string& bench_folder() {
  static const std::string folder = make_bench_folder("BALDWIN_RECORD_BENCH_DIR", "baldwin-record-bench");
  return folder;
}

void RecordedTrialEnd(benchmark::State& state) {
  if (bench_folder().empty()) return state.SkipWithError("no folder for the files");
  record::RecordFile file(bench_folder() + "/trials.csv");
  record::TrialRecorder recorder(
      file, {"P01", std::chrono::system_clock::now(), 1234567, 400, 400, 96, "0.1.0", {}, {}});
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    recorder.trial_started({0, 60, 80, 150, "Edit13"});
    recorder.stepped(-1);
    state.ResumeTiming();
    recorder.end_trial(record::EndedBy::next_trial, 149);
  }
  bytes = record::format_row(recorder.finished().back()).size();
  state.counters["row_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(RecordedTrialEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BareAppendAndFsync(benchmark::State& state) {
  if (bench_folder().empty()) return state.SkipWithError("no folder for the files");
  const std::string path = bench_folder() + "/bare.csv";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return state.SkipWithError("cannot open the file");
  const std::string row(199, 'x');
  const std::string line = row + "\n";
  for (auto _ : state) {
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write or fsync failed");
      break;
    }
  }
  ::close(fd);
}
BENCHMARK(BareAppendAndFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both, one after the other in each iteration, so that the load on a shared disk falls
// on both alike; the counter `ratio` is the total time of the one over the other.
void RecordedAgainstBareInterleaved(benchmark::State& state) {
  if (bench_folder().empty()) return state.SkipWithError("no folder for the files");
  record::RecordFile file(bench_folder() + "/interleaved.csv");
  record::TrialRecorder recorder(
      file, {"P01", std::chrono::system_clock::now(), 1234567, 400, 400, 96, "0.1.0", {}, {}});
  const int fd = ::open((bench_folder() + "/interleaved-bare.csv").c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return state.SkipWithError("cannot open the file");
  const std::string line = std::string(199, 'x') + "\n";
  using clock = std::chrono::steady_clock;
  clock::duration recorded{}, bare{};
  for (auto _ : state) {
    recorder.trial_started({0, 60, 80, 150, "Edit13"});
    recorder.stepped(-1);
    const auto t0 = clock::now();
    recorder.end_trial(record::EndedBy::next_trial, 149);
    const auto t1 = clock::now();
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write or fsync failed");
      break;
    }
    const auto t2 = clock::now();
    recorded += t1 - t0;
    bare += t2 - t1;
  }
  ::close(fd);
  const auto us = [&state](clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["recorded_us"] = us(recorded);
  state.counters["bare_us"] = us(bare);
  state.counters["ratio"] = us(recorded) / us(bare);
}
BENCHMARK(RecordedAgainstBareInterleaved)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!bench_folder().empty()) fs::remove_all(bench_folder(), ignored);
  return 0;
}
