// SPDX-License-Identifier: MIT
// The renderer's whole run as a user starts it (a new process: loading, drawing,
// encoding, the safe write) against the floor, a program that only writes the same
// bytes: one file, and a set of 1,000 files in one run against 1,000 bare writes.
// The files go to a new folder inside BALDWIN_RENDER_BENCH_DIR if set, else inside the
// system's temporary folder; it is removed at the end.
#include <benchmark/benchmark.h>

#include "bench_folder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string& bench_folder() {
  static const std::string folder = make_bench_folder("BALDWIN_RENDER_BENCH_DIR", "baldwin-render-bench");
  return folder;
}

// Runs the program to its end: whether it exited with 0.
bool run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::string kRender = BALDWIN_BUILD_DIR "/baldwin-render";
const std::string kBare = BALDWIN_BUILD_DIR "/bare_write";

std::vector<std::string> render_arguments(const std::string& length, const std::string& output) {
  return {kRender, "--stimulus", "test", "--length", length, "--size", "80", "--shape", "square", "-o", output};
}

// Arguments: 0 BMP, 1 PNG.
void OneFileRender(benchmark::State& state) {
  const std::string out = bench_folder() + (state.range(0) == 0 ? "/one.bmp" : "/one.png");
  for (auto _ : state) {
    if (!run(render_arguments("60", out))) return state.SkipWithError("baldwin-render failed");
  }
}
BENCHMARK(OneFileRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void OneFileBareWrite(benchmark::State& state) {
  const std::string source = bench_folder() + (state.range(0) == 0 ? "/source.bmp" : "/source.png");
  if (!run(render_arguments("60", source))) return state.SkipWithError("baldwin-render failed");
  const std::string out = bench_folder() + (state.range(0) == 0 ? "/bare.bmp" : "/bare.png");
  for (auto _ : state) {
    if (!run({kBare, source, out})) return state.SkipWithError("bare_write failed");
  }
}
BENCHMARK(OneFileBareWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 PNG files, lengths 0 to 999.
void SetOfThousandRender(benchmark::State& state) {
  fs::create_directories(bench_folder() + "/set");
  for (auto _ : state) {
    if (!run(render_arguments("0:999", bench_folder() + "/set/{length}.png"))) {
      return state.SkipWithError("baldwin-render failed");
    }
  }
}
BENCHMARK(SetOfThousandRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void SetOfThousandBareWrite(benchmark::State& state) {
  fs::create_directories(bench_folder() + "/source");
  fs::create_directories(bench_folder() + "/bare");
  if (!run(render_arguments("0:999", bench_folder() + "/source/{length}.png"))) {
    return state.SkipWithError("baldwin-render failed");
  }
  std::vector<std::string> arguments = {kBare};
  for (int length = 0; length < 1000; ++length) {
    arguments.push_back(bench_folder() + "/source/" + std::to_string(length) + ".png");
    arguments.push_back(bench_folder() + "/bare/" + std::to_string(length) + ".png");
  }
  for (auto _ : state) {
    if (!run(arguments)) return state.SkipWithError("bare_write failed");
  }
}
BENCHMARK(SetOfThousandBareWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (bench_folder().empty()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(bench_folder(), ignored);
  return 0;
}
