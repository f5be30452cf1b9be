// SPDX-License-Identifier: MIT
#pragma once
// A plan of trials: the experimenter's CSV file with one row per condition under a
// header of the record's own column names: shape, figure_size, test_length, and
// optionally start_length and repetitions.
//
// No exceptions: the plans are read in the browser too, whose WebAssembly runtime cannot
// catch them. A refusal is a value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stimulus/shape.h"

namespace plan {

// A value, or why there is none: one line for the user. A plan's problem names the file,
// and the line and column where they are known ("design.csv, line 3, column 2
// (figure_size): 'abc' is not a whole number").
template <typename T>
struct Checked {
  std::optional<T> value;
  std::string problem;
};

struct ValueRange {
  std::int32_t least;
  std::int32_t most;
};

// The window's boxes take any 32-bit number, but a line or figure wider than the
// 400-pixel stimulus image cannot be seen whole, and a test length of 0 has no constant
// error in per cent. A comparison may start from nothing.
inline constexpr ValueRange kFigureSizeRange{1, 400};
inline constexpr ValueRange kTestLengthRange{1, 400};
inline constexpr ValueRange kStartLengthRange{0, 400};
// 100 repetitions of one condition are already hours of trials for one observer.
inline constexpr ValueRange kRepetitionsRange{1, 100};
inline constexpr std::size_t kMostTrials = 10000;
// No plan within kMostTrials comes near this; a larger file is not a plan.
inline constexpr std::size_t kMostPlanBytes = 1024 * 1024;

struct Condition {
  int number = 0;  // 1 for the first row under the header, and so on
  int line = 0;    // the file's line where the row starts
  std::int32_t shape = stimulus::kSquare;  // a row of stimulus::kShapes
  std::int32_t figure_size = 0;
  std::int32_t test_length = 0;
  std::optional<std::int32_t> start_length;  // none: once from each start box
  std::optional<int> repetitions;            // none: as many as the run asks for
  bool operator==(const Condition&) const = default;
};

// How a text file was saved: its line ends and whether a byte-order mark starts it. A
// spreadsheet or an editor that saves a plan again may change both and nothing else.
struct TextForm {
  std::string_view line_ends = "LF";  // "LF", "CRLF" or "CR"
  bool byte_order_mark = false;
  bool operator==(const TextForm&) const = default;
};

// "CRLF line ends and a byte-order mark".
std::string describe(const TextForm& form);

// The form of a text's bytes: a byte-order mark or not, and the line end that ends its
// first line (LF for a text of one line).
TextForm form_of(std::string_view bytes);
// The same text in `form`: each line end and the byte-order mark as that form has them.
std::string in_form(std::string_view bytes, const TextForm& form);
// Every form but the text's own.
std::vector<TextForm> other_forms(const TextForm& form);

// The same text in another form, by the SHA-256 of its bytes.
struct FormDigest {
  TextForm form;
  std::string sha256;
};

struct Plan {
  std::string file_name;  // without its folder, as the record names it
  std::string sha256;     // of the file's bytes, in lowercase hexadecimal
  std::vector<Condition> conditions;
  TextForm form{};                       // how the file is saved
  std::vector<FormDigest> other_forms{};  // the same text saved in each other form

  // Whether rows made with the plan file whose bytes have `digest` ran this plan: this
  // file, or the same text in another form.
  bool same_text(std::string_view digest) const;
  // The other form whose SHA-256 is `digest`; none for this file's own, or another text.
  const FormDigest* other_form(std::string_view digest) const;
};

// The conditions of the plan text `bytes`; `shown_name` names the file in messages.
Checked<std::vector<Condition>> parse_conditions(std::string_view bytes, std::string_view shown_name);

// "a, b and c", as the messages list things.
template <typename Text>
std::string and_list(const std::vector<Text>& items) {
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += i + 1 == items.size() ? " and " : ", ";
    list += items[i];
  }
  return list;
}

// The shape a plan names: square, circle, 正方形 or 円.
std::optional<std::int32_t> shape_from_name(std::string_view name);

// A whole number in decimal, blanks around it allowed, within `range`: the value, or
// why not ("'6.5' is not a whole number", "must be from 1 to 100, not 0", and for
// full-width digits a message that says so). The same reading serves the plan's cells
// and --repetitions.
using WholeNumber = Checked<std::int32_t>;
WholeNumber read_whole_number(std::string_view text, ValueRange range);

}  // namespace plan
