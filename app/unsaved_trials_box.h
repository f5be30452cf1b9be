// SPDX-License-Identifier: MIT
#pragma once
// The box shown when the window closes while rows of the record are not on the disk:
// how many trials are not saved and why, with a retry (once room was made), a save into
// another file, or an end without them.
#include <cstddef>
#include <optional>
#include <string>

namespace baldwin {

enum class UnsavedTrialsChoice { retry, save_elsewhere, discard };

// Asks, in an application-modal box that stays until one of its buttons is chosen:
// Escape and the title bar's close do nothing. None when the program closed it (at its
// end, with nobody to answer).
std::optional<UnsavedTrialsChoice> ask_about_unsaved_trials(std::size_t trials, const std::string& problem);

// The file dialog for the file to save them in (a new file, or a record to append to);
// empty when it was cancelled, or closed by the program.
std::string choose_file_for_unsaved_trials(const std::string& record_path);

}  // namespace baldwin
