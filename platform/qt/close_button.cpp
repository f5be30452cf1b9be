// SPDX-License-Identifier: MIT
#include "platform/qt/close_button.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace platform {

namespace {
// The side of the square picture, in pixels; it is also the icon size and the size it is drawn at.
constexpr int kPicture = 18;
// Pixels between the picture and the caption.
constexpr int kGap = 4;

QPixmap open_door_pixmap() {
  QPixmap pixmap(kPicture, kPicture);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // Door frame: a dark outline with the dark opening inside.
  p.setPen(QColor(64, 64, 64));
  p.setBrush(QColor(32, 32, 32));
  p.drawRect(3, 1, 10, 15);
  // The door, swung open towards the viewer, hinged on the frame's left side.
  QPolygon door;
  door << QPoint(3, 1) << QPoint(9, 3) << QPoint(9, 17) << QPoint(3, 16);
  p.setPen(QColor(96, 48, 0));
  p.setBrush(QColor(200, 120, 40));
  p.drawPolygon(door);
  // Knob.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 220, 0));
  p.drawRect(7, 9, 1, 2);
  // Floor line.
  p.setPen(QColor(0, 128, 0));
  p.drawLine(0, 17, 17, 17);
  return pixmap;
}
}  // namespace

QIcon open_door_icon() {
  // Built on the first call and shared after that; because it is made from a QPixmap, the
  // application object must exist by then.
  static const QIcon icon(open_door_pixmap());
  return icon;
}

CloseButton::CloseButton(QWidget* parent) : PushButton(parent) {
  // The ampersand makes C the mnemonic: Alt+C triggers the button, and C is drawn underlined.
  setText(QStringLiteral("閉じる(&C)"));
  setIcon(open_door_icon());
  setIconSize(QSize(kPicture, kPicture));
}

void CloseButton::close_window() {
  if (QWidget* w = window()) w->close();
}

void CloseButton::clicked_by_user() { close_window(); }

bool CloseButton::event(QEvent* event) {
  // The accelerator clicks at once and leaves the focus where it is.
  if (event->type() == QEvent::Shortcut) {
    event->accept();
    if (isEnabled()) close_window();
    // Returning true keeps PushButton::event from handling the shortcut itself; a disabled button
    // swallows it without closing.
    return true;
  }
  return PushButton::event(event);
}

void CloseButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // Only the bevel comes from the style; the picture and the caption are drawn here, side by side
  // and centred as one group.
  p.drawControl(QStyle::CE_PushButtonBevel, option);

  QString caption = text();
  const int amp = caption.indexOf(QLatin1Char('&'));
  // The first '&' is not drawn, so it is removed before the caption is measured.
  const QString shown = amp >= 0 ? QString(caption).remove(amp, 1) : caption;
  const QFontMetrics metrics(font());
  const int text_width = metrics.horizontalAdvance(shown);
  const int total = kPicture + kGap + text_width;
  // For example, a width of 100 and a caption 50 wide give a total of 18 + 4 + 50 = 72, so the
  // picture starts at x = 14 and the caption at 36.
  int x = (width() - total) / 2;
  int y = (height() - kPicture) / 2;
  // While the button is pressed, its contents shift by the style's button offsets.
  if (isDown()) {
    x += style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this);
    y += style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this);
  }
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  p.drawPixmap(x, y, icon().pixmap(QSize(kPicture, kPicture), mode));

  const QRect text_rect(x + kPicture + kGap, 0, text_width + 1, height());
  // The caption's rectangle already starts from the shifted x, so only the vertical shift is added
  // here.
  const int ty = isDown() ? style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this) : 0;
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  p.drawText(text_rect.translated(0, ty), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    static_cast<QStyleOption&>(focus) = option;  // the button's state, focus sign included
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace platform
