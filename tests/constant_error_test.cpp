// SPDX-License-Identifier: MIT
// The constant error in per cent against the shared table of cases, which the web
// plugin's tests read too: the same digits on the desktop and in the browser.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measure/constant_error.h"

namespace {

struct Case {
  std::int32_t test_length = 0;
  std::int32_t final_length = 0;
  std::string expected;  // empty: no value
};

std::int32_t whole_number(const std::string& text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) throw std::runtime_error("not a number: " + text);
  return value;
}

std::vector<Case> table() {
  std::ifstream in(BALDWIN_TEST_DATA_DIR "/constant_error_pct.csv");
  std::string line;
  std::getline(in, line);
  if (line != "test_length,final_length,constant_error_pct") throw std::runtime_error("header: " + line);
  std::vector<Case> cases;
  while (std::getline(in, line)) {
    const std::size_t first = line.find(',');
    const std::size_t second = line.find(',', first + 1);
    if (second == std::string::npos) throw std::runtime_error("not three fields: " + line);
    cases.push_back({whole_number(line.substr(0, first)), whole_number(line.substr(first + 1, second - first - 1)),
                     line.substr(second + 1)});
  }
  return cases;
}

TEST(ConstantError, EveryCaseOfTheSharedTable) {
  const std::vector<Case> cases = table();
  ASSERT_GE(cases.size(), 30u);
  for (const Case& c : cases) {
    const std::optional<std::int64_t> thousandths =
        measure::constant_error_pct_thousandths(c.final_length, c.test_length);
    EXPECT_EQ(thousandths ? measure::thousandths_text(*thousandths) : "", c.expected)
        << "test " << c.test_length << ", final " << c.final_length;
  }
}

}  // namespace
