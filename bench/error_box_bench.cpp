// SPDX-License-Identifier: MIT
// The error box on screen for a pasted text of 200,000 characters against the same box
// for a 10-character text: from the call until the box is shown, laid out and painted.
// The goal is a `ratio` within 2, so that no text a user can paste freezes the window.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <time.h>

#include "platform/qt/error_box.h"

namespace {

// The integer reading's message for `text`, as 次の試行 shows it.
QString not_an_integer(const QString& text) { return QStringLiteral("'%1' は整数ではありません").arg(text); }

// Digits: one run without a place to break; Japanese: a place to break after every character.
QString pasted(qsizetype length, bool japanese) {
  return (japanese ? QStringLiteral("数") : QStringLiteral("7")).repeated(length);
}

// The main thread's processor time: on a machine shared with other work it drifts less
// than the time on the clock.
qint64 thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Spent {
  qint64 wall_ns = -1, cpu_ns = -1;
};

// The time from show_error until its box has been painted once; the box is then closed.
Spent time_to_box(const QString& message) {
  QElapsedTimer clock;
  qint64 cpu_start = 0;
  Spent shown;
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll.stop();
    box->repaint();
    shown = {clock.nsecsElapsed(), thread_cpu_ns() - cpu_start};
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  clock.start();
  cpu_start = thread_cpu_ns();
  platform::show_error(message);
  return shown;
}

// Argument: 0 digits, 1 Japanese. Each iteration shows both boxes, so that the load of a
// shared machine falls on both alike; `ratio` is the long text's time over the short one's
// (`cpu_ratio` the same in processor time).
void LongAgainstShortText(benchmark::State& state) {
  const bool japanese = state.range(0) != 0;
  const QString long_message = not_an_integer(pasted(200000, japanese));
  const QString short_message = not_an_integer(pasted(10, japanese));
  QWidget window;  // the window that was active, as the experiment window is
  window.resize(1008, 699);
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  Spent long_total{0, 0}, short_total{0, 0};
  for (auto _ : state) {
    const Spent long_box = time_to_box(long_message);
    const Spent short_box = time_to_box(short_message);
    if (long_box.wall_ns < 0 || short_box.wall_ns < 0) return state.SkipWithError("no box appeared");
    long_total.wall_ns += long_box.wall_ns;
    long_total.cpu_ns += long_box.cpu_ns;
    short_total.wall_ns += short_box.wall_ns;
    short_total.cpu_ns += short_box.cpu_ns;
  }
  const auto ms = [&state](qint64 total) { return total / 1e6 / static_cast<double>(state.iterations()); };
  state.counters["long_ms"] = ms(long_total.wall_ns);
  state.counters["short_ms"] = ms(short_total.wall_ns);
  state.counters["ratio"] = static_cast<double>(long_total.wall_ns) / static_cast<double>(short_total.wall_ns);
  state.counters["cpu_ratio"] = static_cast<double>(long_total.cpu_ns) / static_cast<double>(short_total.cpu_ns);
}
BENCHMARK(LongAgainstShortText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" BALDWIN_SCREEN_CONFIG);
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Baldwin"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
