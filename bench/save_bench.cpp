// SPDX-License-Identifier: MIT
// The whole save of the 400 x 400 test stimulus (encoding, a temporary file flushed to
// the disk, the rename, the folder flushed) against the floor: the same 480054 bytes
// written over a file in the same folder and flushed to the disk.
// The files go to a new folder inside BALDWIN_SAVE_BENCH_DIR if set (to measure a
// particular disk), else inside the system's temporary folder; it is removed at the end.
#include <benchmark/benchmark.h>

#include "bench_folder.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "export/bmp_writer.h"
#include "raster/canvas.h"
#include "stimulus/shape.h"
#include "stimulus/test_stimulus.h"

namespace {

namespace fs = std::filesystem;

const raster::Canvas& default_test_stimulus() {
  static const raster::Canvas canvas = [] {
    raster::Canvas c(400, 400);
    stimulus::draw_test_stimulus(c, "60", "80", stimulus::kSquare);
    return c;
  }();
  return canvas;
}

const std::string& bench_folder() {
  static const std::string folder = make_bench_folder("BALDWIN_SAVE_BENCH_DIR", "baldwin-save-bench");
  return folder;
}

void WholeSave(benchmark::State& state) {
  if (bench_folder().empty()) return state.SkipWithError("no folder for the files");
  const std::string path = bench_folder() + "/stimulus.bmp";
  const raster::Bitmap& bitmap = default_test_stimulus().bitmap();
  for (auto _ : state) bmp::save_bmp(path, bitmap);
  state.SetBytesProcessed(state.iterations() * 480054);
}
BENCHMARK(WholeSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PlainWriteAndFlush(benchmark::State& state) {
  if (bench_folder().empty()) return state.SkipWithError("no folder for the files");
  const std::string path = bench_folder() + "/plain.bmp";
  const std::vector<std::uint8_t> bytes = bmp::encode_bmp(default_test_stimulus().bitmap());
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return state.SkipWithError("cannot open the file");
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    if (done != bytes.size() || !flushed) return state.SkipWithError("the write failed");
  }
  state.SetBytesProcessed(state.iterations() * 480054);
}
BENCHMARK(PlainWriteAndFlush)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!bench_folder().empty()) fs::remove_all(bench_folder(), ignored);
  return 0;
}
