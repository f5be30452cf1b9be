// SPDX-License-Identifier: MIT
#pragma once
// The plan file on the desktop: read from the disk, checked, and named by the SHA-256 of
// its bytes, and of the same text in its other forms (line ends, byte-order mark), so
// that a plan a spreadsheet saved again is still known as the plan of the record's rows.
// Not in the browser's build, which has neither the file nor the hashing library.
#include <string>

#include "plan/plan_file.h"

namespace plan {

// Reads and checks the plan at `path`; a problem names the file by that path.
Checked<Plan> load_plan(const std::string& path);

}  // namespace plan
