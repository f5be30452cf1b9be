// SPDX-License-Identifier: MIT
#include "platform/qt/spin_edit.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

#include "platform/qt/dispatch.h"

namespace platform {

namespace {
// Pixel sizes, shared by the part rectangles below; kBorder is also the width of the border that
// paintEvent draws.
constexpr int kBorder = 2;
constexpr int kArrowWidth = 15;
constexpr int kArrowLeftFromRight = 20;  // from the field's full width
constexpr int kArrowShortBy = 5;         // the column ends at the field's height less this
constexpr int kTextShortBy = 17;         // the text area leaves this much of the inner width

std::function<void()>& beep_sink() {
  // A function-local static: one sink for the whole program, made on first use.
  static std::function<void()> s;
  return s;
}

void beep() {
  // Copied before the call, so a sink that clears or replaces itself stays alive while it runs.
  if (std::function<void()> s = beep_sink()) {
    s();
    return;
  }
  QApplication::beep();
}
}  // namespace

int spin_edit_height(const QFont& font, int system_text_height) {
  const int h = QFontMetrics(font).height();
  // Example: a 27-pixel cell with the default 16 gives 27 + 16 / 4 + 6 = 37; a 12-pixel cell gives
  // 12 + 12 / 4 + 6 = 21.
  return h + std::min(system_text_height, h) / 4 + 6;
}

void set_beep_sink(std::function<void()> sink) { beep_sink() = std::move(sink); }

// ---------------------------------------------------------------------------------------
SpinText::SpinText(SpinEdit* owner) : LineEdit(owner), owner_(owner) { setFrame(false); }

bool SpinText::accepts(QChar c) {
  if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
  if (c == QLatin1Char('+') || c == QLatin1Char('-')) return true;
  // The separator is looked up from the default locale on every call, and only its first character
  // is compared.
  const QString separator = QLocale().decimalPoint();
  if (!separator.isEmpty() && c == separator.front()) return true;
  // Other control characters, such as backspace or tab, pass; a carriage return is refused.
  return c.unicode() < 0x20 && c != QLatin1Char('\r');
}

void SpinText::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Each press and each auto-repeat is one step, Shift or Ctrl held or not.
      event->accept();
      // The bool from user_step is not needed here; a failed step from a key simply stays failed.
      owner_->user_step(event->key() == Qt::Key_Up ? 1 : -1);
      return;
    case Qt::Key_PageUp:
    // The page keys are swallowed: they neither step nor reach the line edit.
    case Qt::Key_PageDown:
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      // Enter beeps unless Ctrl is held; either way it is accepted, so it never reaches the line
      // edit or the window.
      if (!(mods & Qt::ControlModifier)) beep();
      return;
    default:
      break;
  }
  const QString typed = event->text();
  const bool command = (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  // Editing commands (copy, cut, paste, undo) arrive as control characters or with Ctrl
  // and are left to the line edit; paste and cut are not filtered.
  if (!command && !typed.isEmpty() && typed.front().isPrint() &&
      !std::all_of(typed.begin(), typed.end(), accepts)) {
    // The key's whole text must pass, so one refused character in a multi-character key text drops
    // all of it.
    event->accept();
    beep();
    return;
  }
  LineEdit::keyPressEvent(event);
}

void SpinText::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  // Committed input-method text is all or nothing: one refused character empties the commit, while
  // the preedit is left as it is.
  if (!commit.isEmpty() && !std::all_of(commit.begin(), commit.end(), accepts)) {
    beep();
    event->setCommitString(QString());
  }
  LineEdit::inputMethodEvent(event);
}

// The wheel neither steps nor scrolls, and accepting it keeps it from reaching the parent.
void SpinText::wheelEvent(QWheelEvent* event) { event->accept(); }

// ---------------------------------------------------------------------------------------
SpinArrow::SpinArrow(SpinEdit* owner, int direction)
    : QWidget(owner), owner_(owner), direction_(direction) {
  // The arrow never holds the focus itself; a press hands the focus to the spin edit.
  setFocusPolicy(Qt::NoFocus);
  timer_.setSingleShot(false);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  connect(&timer_, &QTimer::timeout, this, [this] { repeat_tick(); });
}

void SpinArrow::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Buttons other than the left one, and a second press while one is held, are ignored.
  if (event->button() != Qt::LeftButton || held_) return;
  // Through the focus proxy this focuses the text field with OtherFocusReason, so LineEdit selects
  // the whole text.
  if (!owner_->hasFocus()) owner_->setFocus(Qt::OtherFocusReason);
  held_ = true;
  over_ = true;
  // A press makes no step: the first step comes from the release or from the first tick, 400 ms
  // later.
  timer_.start(kFirstRepeatMs);
  update();
}

void SpinArrow::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!held_) return;
  // While a press is held, this tracks whether the pointer is still over the button. Leaving the
  // button raises it and pauses the steps, without ending the press.
  const bool over = rect().contains(event->position().toPoint());
  if (over != over_) {
    over_ = over;
    update();
  }
}

void SpinArrow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !held_) return;
  const bool over = rect().contains(event->position().toPoint());
  // The press ends, with the timer stopped and the button drawn raised, before the step runs its
  // handler.
  end_press();
  // A quick click, released before the first tick, gives exactly one step; after ticks have run, a
  // release over the button still adds one more.
  if (over) owner_->user_step(direction_);
}

void SpinArrow::repeat_tick() {
  // Stopped while the step runs: an error box opened by it runs its own event loop.
  timer_.stop();
  // The press may have ended before this tick was delivered.
  if (!held_) return;
  // A failing step ends the press, so an error does not repeat every 100 ms; while the pointer is
  // off the button, no step runs but the timer keeps ticking.
  if (over_ && !owner_->user_step(direction_)) {
    end_press();
    return;
  }
  // Checked again because the step may have ended the press, for example through a release handled
  // in a nested event loop.
  if (held_) timer_.start(kRepeatMs);
}

void SpinArrow::end_press() {
  held_ = false;
  over_ = false;
  timer_.stop();
  update();
}

void SpinArrow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOption option;
  option.initFrom(this);
  option.state |= QStyle::State_Raised;
  // The button is drawn sunken only while it is held and the pointer is over it.
  if (held_ && over_) option.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, this);
  QStyleOption arrow = option;
  arrow.rect = rect().adjusted(2, 2, -2, -2);
  // The arrow shifts a pixel down and right when the button is sunken.
  if (held_ && over_) arrow.rect.translate(1, 1);
  style()->drawPrimitive(direction_ > 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                         &arrow, &p, this);
}

// ---------------------------------------------------------------------------------------
SpinEdit::SpinEdit(SpinRules rules, QWidget* parent) : QWidget(parent), rules_(std::move(rules)) {
  // Not ClickFocus: a press on an arrow must not focus the field as a click into the
  // text would (that would keep the text unselected).
  setFocusPolicy(Qt::TabFocus);
  editor_ = new SpinText(this);
  // Focus given to the spin edit goes to the text field, so the focus order sees a single control.
  setFocusProxy(editor_);
  up_ = new SpinArrow(this, 1);
  down_ = new SpinArrow(this, -1);
  // Every change of the field's text, whether typed or set, arrives here; text_changed_by_editor
  // tells the two apart through programmatic_.
  connect(editor_, &QLineEdit::textChanged, this, [this] { text_changed_by_editor(); });
  layout_parts();
}

QString SpinEdit::text() const { return editor_->text(); }

void SpinEdit::set_text(const QString& text) {
  // The same text means no change and no on_change.
  if (editor_->text() == text) return;
  programmatic_ = true;
  try {
    editor_->setText(text);
  } catch (...) {
    // The flag is cleared on a throw too, so it can never stay set and hide later typing.
    programmatic_ = false;
    throw;
  }
  programmatic_ = false;
  // Called directly: a failure of the handler belongs to whoever set the text.
  const std::function<void()> handler = on_change;
  if (handler) handler();
}

std::int32_t SpinEdit::value() const {
  // The value is read fresh from the text, as UTF-8, by the rules.
  return rules_.value(text().toUtf8().toStdString());
}

void SpinEdit::set_value(std::int32_t value) {
  set_text(QString::fromStdString(rules_.text(value)));
}

void SpinEdit::step(int direction) {
  // The rules compute the next text from the current one; if they return the same text, set_text
  // changes nothing and on_change does not run.
  set_text(QString::fromStdString(rules_.step(text().toUtf8().toStdString(), direction)));
}

bool SpinEdit::user_step(int direction) {
  // on_user_edit is told before the step, outside the dispatch boundary, even when the step then
  // fails or leaves the text unchanged.
  if (on_user_edit) on_user_edit(direction > 0 ? UserEdit::step_up : UserEdit::step_down);
  // This returns run_guarded's result; SpinArrow::repeat_tick ends the repetition when it is
  // false.
  return run_guarded([this, direction] { step(direction); });
}

void SpinEdit::text_changed_by_editor() {
  // Changes made through set_text are skipped here, because set_text runs on_change itself.
  if (programmatic_) return;
  // Any other change counts as typing, including paste, cut and undo.
  if (on_user_edit) on_user_edit(UserEdit::typing);
  const std::function<void()> handler = on_change;
  run_guarded(handler);
}

QRect SpinEdit::text_rect() const {
  const int inner_width = std::max(0, width() - 2 * kBorder);
  const int inner_height = std::max(0, height() - 2 * kBorder);
  // Example: a 100 x 37 field has a 96 x 33 inner area and a text area of (2, 2, 79, 33).
  return QRect(kBorder, kBorder, std::max(0, inner_width - kTextShortBy), inner_height);
}

QRect SpinEdit::up_rect() const {
  const int column = std::max(0, height() - kArrowShortBy);
  // Example, height 37: the column is 32 pixels, so the up arrow is (W - 18, 2, 15, 16).
  return QRect(kBorder + width() - kArrowLeftFromRight, kBorder, kArrowWidth, column / 2);
}

QRect SpinEdit::down_rect() const {
  const int column = std::max(0, height() - kArrowShortBy);
  // The down arrow takes the rest of the column, (W - 18, 18, 15, 16) for height 37; with an odd
  // column, the down half gets the extra pixel.
  return QRect(kBorder + width() - kArrowLeftFromRight, kBorder + column / 2, kArrowWidth,
               column - column / 2);
}

// This uses the default system text height of 16.
void SpinEdit::fit_height() { resize(width(), spin_edit_height(font())); }

void SpinEdit::layout_parts() {
  // Called from the constructor and on every resize, so the parts follow the size.
  editor_->setGeometry(text_rect());
  up_->setGeometry(up_rect());
  down_->setGeometry(down_rect());
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layout_parts();
}

void SpinEdit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  // The whole area is filled with the base colour first; the border lines are drawn over it.
  p.fillRect(r, palette().color(QPalette::Base));
  // Sunken border, two pixels: shadow outside, dark shadow inside, lit bottom and right.
  const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(l, t, rr - 1, t);
  p.drawLine(l, t, l, b - 1);
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(l, b, rr, b);
  p.drawLine(rr, t, rr, b);
  p.setPen(palette().color(QPalette::Shadow));
  p.drawLine(l + 1, t + 1, rr - 2, t + 1);
  p.drawLine(l + 1, t + 1, l + 1, b - 2);
  p.setPen(palette().color(QPalette::Button));
  p.drawLine(l + 1, b - 1, rr - 1, b - 1);
  p.drawLine(rr - 1, t + 1, rr - 1, b - 1);
}

// Wheel events that reach the spin edit itself, from the border or from the arrows, are consumed
// and do nothing.
void SpinEdit::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace platform
