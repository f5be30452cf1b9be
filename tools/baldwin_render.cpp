// SPDX-License-Identifier: MIT
// baldwin-render: draws stimuli with the program's own drawing code and writes them as
// BMP or PNG files, one file or a whole set in one run, for figures and for experiments
// run in other programs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/bmp_writer.h"
#include "export/png_writer.h"
#include "fileio/safe_save.h"
#include "raster/canvas.h"
#include "stimulus/comparison_stimulus.h"
#include "stimulus/shape.h"
#include "stimulus/test_stimulus.h"
#include "tools/manifest.h"
#include "tools/render_plan.h"
#include "version/program_version.h"

namespace {

// Exit statuses of the tool. kCannotWrite covers a file or manifest that cannot be created or
// written, and also any other std::exception thrown during a run. kBadArguments is returned only
// from main, for a render::UsageError. kOutOfMemory covers a std::bad_alloc, whether it comes
// while the arguments are read or while an image is drawn and encoded.
constexpr int kCannotWrite = 1;
constexpr int kBadArguments = 2;
constexpr int kOutOfMemory = 3;

// @NAMES@, @LIST@ and @NUMBERED@ stand for the shapes of the table (help_text()).
constexpr std::string_view kHelp = R"(Usage: baldwin-render --stimulus test|comparison|both --length L --size S
                      --shape @NAMES@|N -o FILE [--width W] [--height H]

Draws stimuli of the Baldwin illusion experiment exactly as the program draws them, and
writes each to a file. --length, --size and --shape each take one value, a list
(30,60,90) or an inclusive range (30:150, or 30:150:10 in steps of 10), and every
combination is drawn; -o is then a pattern for the file names.

  --stimulus test        the test stimulus: a black line with a filled red square or
                         circle at each end, on white, with a black one-pixel border
                         (as the first trial shows it)
  --stimulus comparison  the comparison stimulus: a black line with black outlined,
                         white filled figures, inside a black one-pixel frame
  --stimulus both        each of the two
  --length L             the line length parameter; the line covers L + 1 pixels
  --size S               the side of the square or the diameter of the circle
  --shape @NAMES@|N
                         the inducing figure; a number N is the shape index
                         (@NUMBERED@, any other: the line alone)
  -o, --output FILE      where to write: a name ending in .bmp gets a 24-bit BMP file
                         (the bytes the program saves), .png an 8-bit RGB PNG with the
                         same pixels and no gamma or colour-profile chunk, so viewers
                         show the values as they are
  --width W, --height H  the image size in pixels, 400 x 400 unless given
  -h, --help             this text
  -V, --version          the program's version

Sets: when more than one file results, FILE must be a pattern whose name part holds
some of the fields {stimulus}, {length}, {size} and {shape} ({shape} is @LIST@
or the number), and no two files may get the same name ({{ and }} are literal
braces); for example
  -o 'stimuli/{stimulus}-{shape}-{length}.png'
A pattern also writes manifest.csv in the files' folder: one line per file (name,
stimulus, length, size, shape, width, height, bytes, SHA-256, program version), added
just before the complete file takes its name, and kept for the files of earlier sets
that are still there. Progress is shown on standard error when it is a terminal.
A failure stops the set; the files made before it stay, complete and listed.

L and S are read as the program reads its boxes: decimal with an optional sign, or
hexadecimal after $, x, X, 0x or 0X ($3C is 60). The figure is placed about the
pixel (200, 200) whatever the image size. Values are taken as they are: a negative
length draws the line leftwards, and whatever falls outside the image is cut off.

Limits: an image has at most 50000000 pixels (7071 x 7071, or 400 x 125000), so that
drawing it (4 bytes a pixel, 200 MB) and its file (at most as many bytes again) stay
well inside an ordinary machine's memory; a run makes at most 100000 files. Larger
requests are refused before anything is drawn.

An existing FILE is replaced; it holds either the old or the complete new image, and
keeps its owner, group, mode, ACL and extended attributes. It is written in place
instead, not atomically, where a new file would change what it is: a file with several
hard links, one whose owner, group, mode, ACL or attributes a new file could not keep,
a writable file in a folder that takes no new files, or a bind-mounted file. Another
user's symbolic link in a sticky world-writable folder (/tmp) is not followed.
Stopping the program (Ctrl+C, SIGTERM) leaves neither the unfinished file nor a
temporary one.

Exit status: 0 done, 1 a file could not be written, 2 bad arguments, 3 out of memory.
)";

// Fills the placeholders of kHelp from stimulus::kShapes, so the usage text always matches the
// shape table. @NUMBERED@ becomes "index name" pairs joined by ", ", so shapes (0, a) and (1, b)
// give "0 a, 1 b". @NAMES@ and @LIST@ become the names joined by "|" and ", ".
std::string help_text() {
  std::string numbered;
  for (const stimulus::Shape& s : stimulus::kShapes) {
    if (!numbered.empty()) numbered += ", ";
    numbered += std::to_string(s.index) + ' ' + std::string(s.name);
  }
  const std::pair<std::string_view, std::string> fills[] = {
      {"@NAMES@", stimulus::shape_names("|")}, {"@LIST@", stimulus::shape_names(", ")}, {"@NUMBERED@", numbered}};
  std::string text(kHelp);
  for (const auto& [mark, fill] : fills) {
    // Each mark is replaced at every place it occurs. The next search starts just past the
    // inserted fill, so a fill that itself contained the mark would not be rescanned and replaced
    // again.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + fill.size())) {
      text.replace(at, mark.size(), fill);
    }
  }
  return text;
}

// Writes the message to standard error with the program prefix and returns the code, so a caller
// can write either "return fail(...)" or "status = fail(...)".
int fail(int code, const std::string& message) {
  std::cerr << "baldwin-render: " << message << '\n';
  return code;
}

// Turns an errno value carried by a fileio exception into its C library text.
std::string reason(int error) { return std::strerror(error); }

// "n/total" rewritten in place on a terminal; nothing otherwise.
class Progress {
 public:
  // Shown only when there is more than one file and standard error is a terminal. A single-file
  // run, or output sent to a file or pipe, gets no progress text.
  explicit Progress(std::size_t total) : total_(total), shown_(total > 1 && ::isatty(STDERR_FILENO) == 1) {}
  void done(std::size_t count) {
    if (!shown_) return;
    // The leading carriage return writes over the previous count on the same line. For example,
    // "3/10 files" replaces "2/10 files".
    std::fprintf(stderr, "\rbaldwin-render: %zu/%zu files", count, total_);
    std::fflush(stderr);
    // Records that the terminal line has no newline yet, so end() knows it must close it.
    open_ = true;
  }
  // Ends the line, so that a message after it stands on its own.
  void end() {
    // Safe to call twice: run calls it in each catch and again afterwards. Because open_ is
    // cleared, only the first call prints the newline.
    if (open_) std::fputc('\n', stderr);
    open_ = false;
  }

 private:
  std::size_t total_;
  bool shown_;
  bool open_ = false;
};

// Flushes each folder once, when the run ends, rather than once a file: the files are
// whole on the disk before they take their names either way.
class FolderSyncAtEnd : public fileio::FileIo {
 public:
  // Runs when run() returns. io is declared before the manifest in run, so it is destroyed after
  // it, and the manifest's folder sync requests are already recorded. Each recorded folder is then
  // synced once through the base FileIo.
  ~FolderSyncAtEnd() override {
    for (const std::string& folder : folders_) FileIo::sync_folder(folder);
  }
  int sync_folder(const std::string& folder) override {
    // Drops only back-to-back repeats, which is enough for a set written into one folder.
    // Returning 0 tells the caller the sync succeeded, though the real flush happens later.
    if (folders_.empty() || folders_.back() != folder) folders_.push_back(folder);
    return 0;
  }

 private:
  std::vector<std::string> folders_;
};

// Draws one job on a fresh canvas of the plan's size, so no pixels carry over from an earlier job.
// The test stimulus gets length and size as decimal strings, the form the window's boxes hand it.
// The comparison stimulus gets the length as a number. A PNG job is PNG-encoded; every other
// format is BMP-encoded.
std::vector<std::uint8_t> draw_and_encode(const render::Job& job, const render::Plan& plan) {
  raster::Canvas canvas(plan.width, plan.height);
  if (job.test) {
    stimulus::draw_test_stimulus(canvas, std::to_string(job.length), std::to_string(job.size), job.shape);
  } else {
    stimulus::draw_comparison_stimulus(canvas, job.length, std::to_string(job.size), job.shape);
  }
  return job.format == render::Format::kPng ? png::encode_png(canvas.bitmap()) : bmp::encode_bmp(canvas.bitmap());
}

// If the plan has a manifest, it is opened first. Then each job is drawn and fully encoded in
// memory before its file is written, so a failed draw leaves nothing on disk. Exceptions are
// turned into one message and an exit status, and the manifest is finished even after a failure.
int run(const render::Plan& plan) {
  FolderSyncAtEnd io;
  std::unique_ptr<render::Manifest> manifest;
  Progress progress(plan.jobs.size());
  // The path named in failure messages: the manifest while it is being opened, then each job's
  // file in turn.
  std::string current;
  int status = 0;
  try {
    if (!plan.manifest.empty()) {
      current = plan.manifest;
      manifest = std::make_unique<render::Manifest>(plan.manifest, std::string(version::program()), io);
    }
    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
      const render::Job& job = plan.jobs[i];
      current = job.path;
      // This is where a large width times height can throw std::bad_alloc. That case is reported
      // with the image size and the file it was meant for.
      const std::vector<std::uint8_t> bytes = draw_and_encode(job, plan);
      if (manifest) {
        try {
          manifest->save(job.path, bytes, manifest->line(job, plan, bytes));
        } catch (...) {
          // Manifest::save can fail on the image file or on the list. When the list is the one
          // that failed, the message names manifest.csv instead of the image.
          if (manifest->list_failed()) current = plan.manifest;
          throw;
        }
      } else {
        fileio::write_file_safely(job.path, bytes, io);
      }
      progress.done(i + 1);
    }
  } catch (const fileio::CannotCreateFile& e) {
    progress.end();
    // Only the exception's text and its errno text are printed here. The StreamWriteError case
    // below also prints the path held in current.
    status = fail(kCannotWrite, std::string(e.what()) + " (" + reason(e.error()) + ")");
  } catch (const fileio::StreamWriteError& e) {
    progress.end();
    status = fail(kCannotWrite, std::string(e.what()) + " (" + current + ": " + reason(e.error()) + ")");
  } catch (const std::bad_alloc&) {
    progress.end();
    status = fail(kOutOfMemory, "out of memory for a " + std::to_string(plan.width) + " x " +
                                    std::to_string(plan.height) + " image (" + current + ")");
  } catch (const std::exception& e) {
    progress.end();
    status = fail(kCannotWrite, current + ": " + e.what());
  }
  // Closes the progress line after a run with no failure too. After a failure this call prints
  // nothing.
  progress.end();
  // After a failure too: the files made so far stay, and the list says which they are.
  if (manifest) {
    try {
      manifest->finish();
    } catch (const fileio::CannotCreateFile& e) {
      // An earlier failure keeps its status and its message. A failure while finishing the
      // manifest is reported only when everything before it succeeded.
      if (status == 0) status = fail(kCannotWrite, std::string(e.what()) + " (" + reason(e.error()) + ")");
    } catch (const fileio::StreamWriteError& e) {
      if (status == 0) {
        status = fail(kCannotWrite, std::string(e.what()) + " (" + plan.manifest + ": " + reason(e.error()) + ")");
      }
    }
  }
  return status;
}

}  // namespace

// The program name is dropped before read_plan. --help and --version answer before the signal
// handlers are installed and before anything is written.
int main(int argc, char** argv) {
  render::Plan plan;
  try {
    plan = render::read_plan(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const render::UsageError& e) {
    return fail(kBadArguments, e.what());
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory, "out of memory reading the arguments");
  }
  if (plan.help) {
    std::cout << help_text();
    return 0;
  }
  if (plan.version) {
    std::cout << "baldwin-render " << version::program() << "\n";
    return 0;
  }
  // Installed before the first file is written, so that Ctrl+C or SIGTERM during the set leaves no
  // temporary file behind.
  fileio::remove_temporary_files_on_signals();
  return run(plan);
}
