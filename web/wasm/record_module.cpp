// SPDX-License-Identifier: MIT
// The desktop record's column names, in its order, so that the web data name and order
// the columns they share with it as the record does.
#include <cstdint>
#include <string>
#include <string_view>

#include "record/trial_row.h"

#define BALDWIN_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {
std::string columns;
}  // namespace

// The names separated by commas, as text at baldwin_record_columns_text.
BALDWIN_EXPORT("baldwin_record_columns")
std::int32_t baldwin_record_columns() {
  columns.clear();
  for (const std::string_view name : record::column_names()) {
    if (!columns.empty()) columns += ',';
    columns += name;
  }
  return static_cast<std::int32_t>(columns.size());
}

BALDWIN_EXPORT("baldwin_record_columns_text")
const char* baldwin_record_columns_text() { return columns.data(); }
