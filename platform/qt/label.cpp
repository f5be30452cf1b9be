// SPDX-License-Identifier: MIT
#include "platform/qt/label.h"

#include <QEvent>
#include <QFontMetrics>

namespace platform {

Label::Label(QWidget* parent) : QLabel(parent) {
  // Plain text: characters that look like markup are shown exactly as typed.
  setTextFormat(Qt::PlainText);
  setMargin(0);
  setIndent(0);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::NoFocus);
}

Label::Label(const QString& text, QWidget* parent) : Label(parent) { set_text(text); }

void Label::set_text(const QString& text) {
  setText(text);
  fit_to_text();
}

void Label::fit_to_text() {
  const QFontMetrics metrics(font());
  // The width is the text's advance in the current font and the height is the font's line height;
  // resize keeps the position, so the label grows right and down.
  resize(metrics.horizontalAdvance(text()), metrics.height());
}

void Label::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A font change alters both measures, so the size is recomputed after the base class has applied
  // it.
  if (event->type() == QEvent::FontChange) fit_to_text();
}

}  // namespace platform
