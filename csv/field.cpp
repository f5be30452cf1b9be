// SPDX-License-Identifier: MIT
#include "csv/field.h"

namespace csv {

std::string field(std::string_view text) {
  // The text is kept as it stands only without a comma, quote, CR or LF and with no blank at
  // either end: "a b" stays, " a" becomes "\" a\"".
  const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace csv
