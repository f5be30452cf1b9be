// SPDX-License-Identifier: MIT
// The CSV reader on what spreadsheets and our programs save, and on every fault a record
// can have: the fault with its line and field, and the records around it read as usual.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "csv/field.h"
#include "csv/reader.h"

namespace csv {
// Lets gtest print a whole Record in a failure message. Line ends are shown as LF, CRLF or CR, and
// any other value shows as empty.
void PrintTo(const Record& r, std::ostream* out) {
  *out << "{line " << r.line << " bytes " << r.begin << "-" << r.end << " end '"
       << (r.line_end == "\n" ? "LF" : r.line_end == "\r\n" ? "CRLF" : r.line_end == "\r" ? "CR" : "")
       << "' fields";
  // Brackets around each field keep empty fields and leading or trailing spaces visible.
  for (const std::string& f : r.fields) *out << " [" << f << "]";
  *out << " fault " << static_cast<int>(r.fault) << " at " << r.fault_line << ":" << r.fault_column << "}";
}
}  // namespace csv

namespace {

using csv::Fault;

// What a test expects of a record.
struct Expected {
  // The line the record starts on. line_end defaults to "\n" and fault to none, so most cases list
  // only the line and the fields.
  int line;
  std::vector<std::string> fields;
  std::string line_end = "\n";
  Fault fault = Fault::none;
  int fault_line = 0, fault_column = 0;
};

struct TextCase {
  const char* what;
  std::string text;
  std::vector<Expected> records;
};

TEST(CsvReader, ReadsEachRecordWithItsLineAndFaultAndGoesOnAfterAFault) {
  const TextCase cases[] = {
      {"plain, the last line without its line end",
       "a,b\nc,d",
       {{1, {"a", "b"}}, {2, {"c", "d"}, ""}}},
      {"a byte-order mark and CRLF",
       "\xEF\xBB\xBFshape,size\r\n円,80\r\n",
       {{1, {"shape", "size"}, "\r\n"}, {2, {"円", "80"}, "\r\n"}}},
      {"old Mac line ends and blank lines",
       "\ra\r\r,\r",
       {{1, {""}, "\r"}, {2, {"a"}, "\r"}, {3, {""}, "\r"}, {4, {"", ""}, "\r"}}},
      {"quoted fields: commas, doubled quotes, line breaks of each kind, an empty one",
       "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"\"\n\"x\ry\",z\n",
       {{1, {"a,b", "say \"hi\"", "two\r\nlines", ""}}, {3, {"x\ry", "z"}}}},
      {"a quote inside an unquoted field is text",
       "5\" wide,a\"b\n",
       {{1, {"5\" wide", "a\"b"}}}},
      {"not UTF-8 in the second field of the second record",
       "a,b\nc,\x90\xB3\n\"\xE3\x81\x82\",d\n",
       {{1, {"a", "b"}}, {2, {"c", "\x90\xB3"}, "\n", Fault::not_utf8, 2, 2}, {3, {"あ", "d"}}}},
      {"an overlong form and a surrogate are not UTF-8 either",
       "\xC0\xAF\n\xED\xA0\x80\n",
       {{1, {"\xC0\xAF"}, "\n", Fault::not_utf8, 1, 1}, {2, {"\xED\xA0\x80"}, "\n", Fault::not_utf8, 2, 1}}},
      {"a field not UTF-8 after one over two lines: the field's own line",
       "\"a\nb\",\xFF\n",
       {{1, {"a\nb", "\xFF"}, "\n", Fault::not_utf8, 2, 2}}},
      {"text after a closing quote",
       "a,\"80\"0,b\nc\n",
       {{1, {"a", "800", "b"}, "\n", Fault::text_after_quote, 1, 2}, {2, {"c"}}}},
      {"a quote never closed spoils its own line only",
       "h1,h2\nP01,\"abc,def\nP02,x\nP03,y\n",
       {{1, {"h1", "h2"}},
        {2, {"P01", "abc,def"}, "\n", Fault::unclosed_quote, 2, 2},
        {3, {"P02", "x"}},
        {4, {"P03", "y"}}}},
      {"a quote never closed on a record's second line",
       "\"a\nb\",\"c\nd,e\n",
       {{1, {"a\nb", "c"}, "\n", Fault::unclosed_quote, 2, 2}, {3, {"d", "e"}}}},
      {"a quote never closed in a last line without its line end",
       "a\n\"b,c",
       {{1, {"a"}}, {2, {"b,c"}, "", Fault::unclosed_quote, 2, 1}}},
      {"nothing", "", {}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    csv::Reader reader(c.text);
    // None of these texts starts with a UTF-16 byte-order mark, so utf16() stays false, even for
    // text with a UTF-8 mark.
    EXPECT_FALSE(reader.utf16());
    std::vector<csv::Record> records;
    while (std::optional<csv::Record> r = reader.next()) records.push_back(*r);
    ASSERT_EQ(records.size(), c.records.size()) << ::testing::PrintToString(records);
    std::size_t at = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const csv::Record& r = records[i];
      const Expected& e = c.records[i];
      EXPECT_EQ(r.line, e.line) << i;
      EXPECT_EQ(r.fields, e.fields) << i;
      EXPECT_EQ(r.line_end, e.line_end) << i;
      EXPECT_EQ(r.fault, e.fault) << i;
      EXPECT_EQ(r.fault_line, e.fault_line) << i;
      EXPECT_EQ(r.fault_column, e.fault_column) << i;
      // The records cover the text, each up to the next, the byte-order mark in the first.
      EXPECT_EQ(r.begin, at) << i;
      // end lies just past the record's line end, so the text up to end finishes with it. When
      // line_end is empty, as on a last line without one, this check passes for any end.
      EXPECT_TRUE(std::string_view(c.text).substr(0, r.end).ends_with(r.line_end)) << i;
      at = r.end;
    }
    // Together with the begin checks, this requires the last record to end at the end of the text,
    // so no byte is skipped. With no records there is nothing to check.
    EXPECT_EQ(at, records.empty() ? at : c.text.size());
  }
}

TEST(CsvReader, TakesNoRecordFromUtf16Text) {
  // A UTF-16 mark in either byte order makes the reader report utf16() and yield no record. The
  // explicit length 6 keeps the zero bytes, where a plain C string would end.
  for (const std::string& text : {std::string("\xFF\xFEs\0h\0", 6), std::string("\xFE\xFF\0s\0h", 6)}) {
    csv::Reader reader(text);
    EXPECT_TRUE(reader.utf16());
    EXPECT_FALSE(reader.next());
  }
}

// What csv::field writes, the reader takes back as it was.
TEST(CsvReader, ReadsBackWhatFieldWrites) {
  // Each kind of field that needs quoting is here (comma, quote, each kind of line break, padding
  // spaces, non-ASCII text, a lone quote or comma), along with the empty field.
  const std::vector<std::string> texts = {"P01", "", "Tanaka, H.", "say \"hi\"", "two\nlines", "cr\r", "crlf\r\n",
                                          " padded ", "田中 太郎", "\"", ","};
  std::string line;
  for (const std::string& text : texts) line += (line.empty() ? "" : ",") + csv::field(text);
  // The line is written twice with CRLF between, so each field must read back both in a middle
  // record and in a last record that has no line end.
  const std::vector<csv::Record> records = csv::read_all(line + "\r\n" + line);
  ASSERT_EQ(records.size(), 2u);
  for (const csv::Record& r : records) {
    EXPECT_EQ(r.fields, texts);
    EXPECT_EQ(r.fault, Fault::none);
  }
}

}  // namespace
