// SPDX-License-Identifier: MIT
// One adjustment step as the observer makes it (Up delivered to the window, the spin
// edit steps, the comparison is redrawn and Image2 repaints) against the drawing alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWindow>

#include <memory>

#include "app/app_setup.h"
#include "app/main_window.h"
#include "platform/qt/dispatch.h"
#include "raster/canvas.h"
#include "stimulus/comparison_stimulus.h"

namespace {

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  // Only counts: returning false lets every paint reach Image2 as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void BM_WindowStep(benchmark::State& state) {
  TForm1 form(96);
  platform::run_guarded([&form] { form.FormCreate(&form); });
  form.show();
  // The loop below waits for Image2 to repaint, and has no time limit; without the focus in the
  // spin edit's editor, an iteration could wait forever.
  if (!QTest::qWaitForWindowActive(&form) || form.SpinEdit1->editor() != QApplication::focusWidget()) {
    state.SkipWithError("the window did not get the focus into SpinEdit1");
    return;
  }
  PaintCounter counter;
  form.Image2->installEventFilter(&counter);
  // Pending events, the first paints among them, are handled before timing starts, so they are not
  // counted as a step's repaint.
  QApplication::processEvents();

  bool up = true;
  for (auto _ : state) {
    // An iteration ends at the first paint of Image2 after the key, so its time covers the key's
    // delivery, the step, the redraw and the repaint.
    const int paints = counter.paints;
    QTest::keyClick(form.windowHandle(), up ? Qt::Key_Up : Qt::Key_Down);
    while (counter.paints == paints) QApplication::processEvents();
    // Up and Down alternate, so the value moves back and forth between two neighbours instead of
    // drifting in one direction.
    up = !up;
  }
  form.Image2->removeEventFilter(&counter);
}
BENCHMARK(BM_WindowStep)->Unit(benchmark::kMicrosecond);

void BM_ComparisonDrawing(benchmark::State& state) {
  raster::Canvas canvas(400, 400);
  std::int32_t length = 150;
  for (auto _ : state) {
    stimulus::draw_comparison_stimulus(canvas, length, "80", 0);
    // Alternating 150 and 151 makes each drawing differ from the one before, as a step would.
    length = length == 150 ? 151 : 150;
    benchmark::DoNotOptimize(canvas.bitmap().data());
  }
}
BENCHMARK(BM_ComparisonDrawing)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The platform is set before QApplication is constructed, because Qt chooses its platform at
  // that point.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  baldwin::prepare_platform_environment();
  QApplication app(argc, argv);
  baldwin::set_up_application(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
