// SPDX-License-Identifier: MIT
#pragma once
// CSV as RFC 4180 has it, for every CSV file the programs write (the record, the
// renderer's manifest).
#include <string>
#include <string_view>

namespace csv {

// A field as a CSV reader takes it back: quoted, with its quotes doubled, when it holds
// a comma, a quote, a line break or a blank at either end (which some readers trim);
// otherwise as it stands.
std::string field(std::string_view text);

}  // namespace csv
