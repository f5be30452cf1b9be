// SPDX-License-Identifier: MIT
// The window's geometry at the design resolution and scaled, what is said when it does
// not fit on the screen, the title made from the program file's name, and the icon.
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QSet>

#include "app/app_setup.h"
#include "app/screen_fit.h"
#include "app/window_layout.h"
#include "support/window_fixture.h"

namespace window_test {
namespace {

using namespace test_support;

// The fields are copied one to one: left, top, width and height.
QRect rect_of(const baldwin::Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

// Visible controls of the window that overlap, as "A/B" pairs.
QStringList overlaps(const TForm1& form) {
  QStringList found;
  const auto controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // Each unordered pair of direct children is checked once, because j starts after i. Hidden
  // controls are skipped.
  for (qsizetype i = 0; i < controls.size(); ++i) {
    for (qsizetype j = i + 1; j < controls.size(); ++j) {
      if (!controls[i]->isVisible() || !controls[j]->isVisible()) continue;
      if (controls[i]->geometry().intersects(controls[j]->geometry())) {
        found << controls[i]->objectName() + "/" + controls[j]->objectName();
      }
    }
  }
  return found;
}

TEST(WindowScaling, FontHeightFollowsTheResolution) {
  const struct {
    int dpi, height;
  } cases[] = {{96, 19}, {120, 24}, {144, 29}, {48, 10}, {72, 14}};  // 28.5 and 9.5 round up
  for (const auto& c : cases) EXPECT_EQ(baldwin::window_font_height(c.dpi), c.height) << c.dpi;
}

TEST(WindowScaling, ScaledEdgesGiveTheSizes) {
  // Width and height are the differences of the scaled edges, not scaled themselves.
  EXPECT_EQ(baldwin::scale_rect({88, 56, 400, 400}, 24), (baldwin::Rect{111, 71, 505, 505}));
  EXPECT_EQ(baldwin::scale_rect({512, 56, 400, 400}, 24), (baldwin::Rect{647, 71, 505, 505}));
  EXPECT_EQ(baldwin::scale_rect({8, 20, 87, 21}, 24), (baldwin::Rect{10, 25, 110, 27}));
}

TEST(WindowScaling, TwiceTheTextHeightDoublesEverything) {
  const auto twice = [](const baldwin::Rect& r) {
    return baldwin::Rect{2 * r.left, 2 * r.top, 2 * r.width, 2 * r.height};
  };
  // 38 is twice the design text height of 19.
  const baldwin::WindowLayout layout = baldwin::scaled_layout(38);
  // These are twice the design client size of 1008 × 699.
  EXPECT_EQ(layout.client_width, 2016);
  EXPECT_EQ(layout.client_height, 1398);
  for (std::size_t i = 0; i < baldwin::kControls.size(); ++i) {
    SCOPED_TRACE(std::string(baldwin::kControls[i].name));
    EXPECT_EQ(layout.rects[i], twice(baldwin::kControls[i].rect));
    EXPECT_EQ(layout.font_heights[i], 2 * baldwin::kControls[i].font_height);
  }
  // The shape items' design rectangles, (8, 20, 87, 21) and (95, 20, 87, 21), doubled.
  EXPECT_EQ(layout.shape_item_rects[0], (baldwin::Rect{16, 40, 174, 42}));
  EXPECT_EQ(layout.shape_item_rects[1], (baldwin::Rect{190, 40, 174, 42}));
}

TEST_F(WindowTest, AtTheDesignResolutionTheLayoutIsAsStored) {
  open();
  EXPECT_EQ(QFontInfo(form->font()).family(), "Ume P Gothic");
  EXPECT_EQ(QFontMetrics(form->font()).height(), 19);
  EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
  for (const baldwin::ControlLayout& c : baldwin::kControls) {
    // The table holds names as string views; they are converted to a QString for the lookup.
    const QWidget* control = form->findChild<QWidget*>(QString::fromUtf8(c.name.data(), c.name.size()));
    ASSERT_NE(control, nullptr) << c.name;
    const QRect stored = rect_of(c.rect);
    SCOPED_TRACE(std::string(c.name));
    // Labels size themselves to their text, so only their corner and height must match exactly.
    if (c.kind == baldwin::ControlKind::Label) {
      // Labels fit their text in the substitute font: same corner, close to the size.
      const QFontMetrics metrics(control->font());
      EXPECT_EQ(control->pos(), stored.topLeft());
      EXPECT_EQ(control->size(),
                QSize(metrics.horizontalAdvance(static_cast<const QLabel*>(control)->text()), metrics.height()));
      EXPECT_EQ(control->height(), stored.height());
      EXPECT_NEAR(control->width(), stored.width(), 2);
    } else {
      EXPECT_EQ(control->geometry(), stored);
    }
    // A stored font height of 0 means the control sets no size of its own, so nothing is checked.
    if (c.font_height != 0) {
      EXPECT_EQ(control->font().pixelSize(), c.font_height);
    }
  }
  EXPECT_EQ(form->Label7->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(form->Label32->palette().color(QPalette::WindowText), QColor(0, 128, 128));
  EXPECT_EQ(form->Edit1->palette().color(QPalette::Text), QColor(0, 0, 255));
  EXPECT_EQ(form->RadioGroup1->item(0)->geometry(), QRect(8, 20, 87, 21));
  EXPECT_EQ(form->RadioGroup1->item(1)->geometry(), QRect(95, 20, 87, 21));
  EXPECT_EQ(overlaps(*form), QStringList());
}

TEST_F(WindowTest, At120DpiEverythingGrowsByTheMeasuredHeight) {
  open(/*state=*/0, /*dpi=*/120);
  EXPECT_EQ(QFontMetrics(form->font()).height(), 24);
  // 1008 × 24/19 is 1273.3, rounded to 1273, and 699 × 24/19 is 882.9, rounded to 883.
  EXPECT_EQ(form->size(), QSize(1273, 883));
  EXPECT_EQ(form->Image1->geometry(), QRect(111, 71, 505, 505));
  EXPECT_EQ(form->Image2->geometry(), QRect(647, 71, 505, 505));
  // The pictures take the scaled size; the figure stays about (200, 200).
  ASSERT_NE(form->Image1->picture(), nullptr);
  EXPECT_EQ(form->Image1->picture()->width(), 505);
  EXPECT_EQ(form->Image2->picture()->height(), 505);
  EXPECT_EQ(at(shown(form->Image1), 170, 200), kBlack);
  EXPECT_EQ(at(shown(form->Image1), 90, 160), kRed);
  // Own fonts scale by 24 / 19; edit boxes take their fonts' heights.
  EXPECT_EQ(form->Button1->font().pixelSize(), 34);
  EXPECT_EQ(form->Label7->font().pixelSize(), 30);
  EXPECT_EQ(form->Edit1->font().pixelSize(), 24);
  // An edit box is 8 pixels taller than its font's line height.
  EXPECT_EQ(form->Edit1->height(), QFontMetrics(form->Edit1->font()).height() + 8);
  EXPECT_EQ(overlaps(*form), QStringList());
  EXPECT_EQ(focus_name(), "SpinEdit1");
}

TEST(ScreenTooSmall, SaidOnlyWhenTheFrameLeavesTheFreeArea) {
  // The frame's right edge is 4 + 1016 = 1020 and its bottom is 12 + 733 = 745, so a free area of
  // 1020 × 745 at the origin fits exactly.
  const baldwin::Rect frame{4, 12, 1016, 733};
  const struct {
    baldwin::Rect free;
    int dpi;
    const char* expected;  // nullptr: nothing to say
  } cases[] = {
      {{0, 0, 1280, 1024}, 96, nullptr},
      {{0, 0, 1020, 745}, 96, nullptr},  // to the last pixel
      {{0, 0, 1019, 745}, 96, "use a larger screen"},
      {{0, 0, 1020, 744}, 96, "use a larger screen"},
      {{0, 32, 1280, 992}, 96, "free area is 1280 x 992"},  // a panel above covers the top
      {{0, 0, 800, 600}, 96, "the window takes 1016 x 733 pixels at (4, 12)"},
      {{0, 0, 1280, 720}, 144, "set the X resolution to 96 dpi (now 144"},
  };
  for (const auto& c : cases) {
    const std::string note = baldwin::screen_too_small_note(frame, c.free, c.dpi);
    if (c.expected == nullptr) {
      EXPECT_EQ(note, "") << c.free.width << " x " << c.free.height;
    } else {
      // rfind with a start of 0 only matches at position 0, so this checks the note's prefix.
      EXPECT_EQ(note.rfind("baldwin: the screen is smaller than the window", 0), 0u) << note;
      EXPECT_NE(note.find(c.expected), std::string::npos) << note;
      EXPECT_EQ(note.find('\n'), std::string::npos) << "one line";
    }
  }
}

// The title comes from the last path part, with either separator, and stops before its first dot.
// An all-capital name becomes capitalised, and a name starting with a dot gives an empty title.
TEST(ApplicationTitle, ComesFromTheProgramFileName) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"ADJUST.EXE", "Adjust"},
      {"my.tool.exe", "my"},
      {"/usr/bin/baldwin", "baldwin"},
      {"C:\\Experiments\\ADJUST.EXE", "Adjust"},
      {"/opt/lab.d/BaldWin", "Baldwin"},
      {"/opt/x/.hidden", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(baldwin::application_title(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
        << c.path;
  }
}

TEST(ProgramIcon, Is32By32InAtMost16Colours) {
  const QImage icon = baldwin::program_icon().pixmap(32, 32).toImage();
  ASSERT_EQ(icon.size(), QSize(32, 32));
  QSet<QRgb> colours;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) colours.insert(icon.pixel(x, y));
  }
  // The icon must have at least two colours, so a blank icon fails too.
  EXPECT_LE(colours.size(), 16);
  EXPECT_GT(colours.size(), 1);
}

}  // namespace
}  // namespace window_test
