// SPDX-License-Identifier: MIT
#include "app/unsaved_trials_box.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace baldwin {

std::optional<UnsavedTrialsChoice> ask_about_unsaved_trials(std::size_t trials, const std::string& problem) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                  QStringLiteral("%1 件の試行の記録が保存されていません。\n\n%2。\n\n"
                                 "空き容量を作るなどしてから［再試行］を押すか、別のファイルに保存してください。"
                                 "保存せずに終了すると、これらの記録は失われます。")
                      .arg(trials)
                      .arg(QString::fromStdString(problem)));
  box.setObjectName(QStringLiteral("UnsavedTrialsBox"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* retry = box.addButton(QStringLiteral("再試行(&R)"), QMessageBox::AcceptRole);
  QPushButton* elsewhere = box.addButton(QStringLiteral("別のファイルに保存(&S)..."), QMessageBox::ActionRole);
  QPushButton* discard = box.addButton(QStringLiteral("保存せずに終了(&Q)"), QMessageBox::DestructiveRole);
  retry->setObjectName(QStringLiteral("retry"));
  elsewhere->setObjectName(QStringLiteral("save_elsewhere"));
  discard->setObjectName(QStringLiteral("discard"));
  box.setDefaultButton(retry);
  // No escape button: a box closed without one of them would be taken for a choice that
  // nobody made (a retry that spins, or rows given up).
  box.exec();
  if (box.clickedButton() == retry) return UnsavedTrialsChoice::retry;
  if (box.clickedButton() == elsewhere) return UnsavedTrialsChoice::save_elsewhere;
  if (box.clickedButton() == discard) return UnsavedTrialsChoice::discard;
  return std::nullopt;
}

std::string choose_file_for_unsaved_trials(const std::string& record_path) {
  // The rows are appended to a record that is there already: no question about replacing it.
  // Qt's own dialog, which the program closes like its boxes when it must end; a desktop's
  // dialog (a portal's, in another process) is out of its reach.
  const QString chosen = QFileDialog::getSaveFileName(
      nullptr, QStringLiteral("保存されていない試行の記録の保存先"),
      QFileInfo(QString::fromStdString(record_path)).absolutePath(),
      QStringLiteral("CSV (*.csv);;すべてのファイル (*)"), nullptr,
      QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
  return chosen.toStdString();
}

}  // namespace baldwin
