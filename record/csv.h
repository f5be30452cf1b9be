// SPDX-License-Identifier: MIT
#pragma once
// CSV as RFC 4180 has it, for every CSV file the programs write (the record, the
// renderer's manifest) and for the header lines they read back.
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// A field as a CSV reader takes it back: quoted, with its quotes doubled, when it holds
// a comma, a quote, a line break or a blank at either end (which some readers trim);
// otherwise as it stands.
std::string field(std::string_view text);

// The fields of one line (no line end in it), quotes taken off as field() puts them on.
std::vector<std::string> split_line(std::string_view line);

}  // namespace csv
