// SPDX-License-Identifier: MIT
// baldwin-report: the statistics of records and the web plugin's data as files in a
// folder: the tables as CSV, the curve as PNG and SVG, and one HTML page with both.
#include <QApplication>
#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "csv/reader.h"
#include "fileio/safe_save.h"
#include "stats/summary.h"
#include "stats/summary_csv.h"
#include "tools/report_chart.h"
#include "tools/trial_files.h"
#include "version/program_version.h"

namespace {

// Printed as it is. Unlike the render tool's help, it has no placeholders to fill.
constexpr std::string_view kHelp = R"(Usage: baldwin-report [-o DIR] [--lang ja|en] FILE...

Reads baldwin records and the web plugin's CSV data (any mix, told apart by their
headers) and writes into the folder DIR (the current one unless given; made if missing):

  summary.csv    per condition (shape, figure size, test length) across observers: the
                 number of observers, the mean of their constant errors in px and per
                 cent, its standard deviation and 95 % confidence interval
  observers.csv  per observer and condition: trials, point of subjective equality,
                 constant error and standard deviation of the settings, all and by
                 direction
  curve.png      the constant error in per cent against the figure size, one line per
  curve.svg      shape; error bars: the 95 % confidence interval across observers where
                 two or more observers have the condition, else the standard deviation
                 of the one observer's settings (the legend says which)
  report.html    one page with the tables and the curve, needing no other file

  -o, --output DIR  the folder to write into
  --lang ja|en      the language of the curve's and the page's texts (ja unless given)
  -h, --help        this text
  -V, --version     the program's version

Only finished trials are averaged; lines left out and rows not averaged are counted on
standard error. Each file is replaced whole or not at all; nothing else in DIR is
touched. Exit status: 0, 1 for a file that cannot be read or written, 2 for bad usage.
)";

constexpr std::string_view kProgram = "baldwin-report";

// Every usage problem ends here and exits with status 2, matching the help text.
int usage(std::string_view problem) {
  std::cerr << kProgram << ": " << problem << "\nTry 'baldwin-report --help'.\n";
  return 2;
}

// Replaces the four characters &, <, > and " and copies every other byte unchanged, including
// UTF-8 Japanese text. For example, "a<b & c" becomes "a&lt;b &amp; c".
std::string html_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A CSV table of ours as an HTML table, its first record the header.
std::string html_table(std::string_view csv_text) {
  std::string out = "<div class=\"table\"><table>\n";
  bool header = true;
  for (const csv::Record& record : csv::read_all(csv_text)) {
    // A record whose only field is empty, as a blank line gives, is skipped. It produces no row
    // and does not use up the header, so the first non-empty record still becomes the <th> row.
    if (record.fields.size() == 1 && record.fields[0].empty()) {
      continue;
    }
    out += "<tr>";
    for (const std::string& field : record.fields) {
      out += header ? "<th>" : "<td>";
      out += html_escaped(field);
      out += header ? "</th>" : "</td>";
    }
    out += "</tr>\n";
    header = false;
  }
  return out + "</table></div>\n";
}

std::string report_html(chart::Language language, const std::vector<std::string>& files, const std::string& conditions,
                        const std::string& observers, const tools::ReportChart& curve) {
  const bool ja = language == chart::Language::ja;
  // fromRawData wraps curve.png without copying it, which is fine because curve outlives this
  // call. toBase64 then makes its own array.
  const QByteArray png = QByteArray::fromRawData(curve.png.data(), static_cast<qsizetype>(curve.png.size())).toBase64();
  std::string page = std::string("<!DOCTYPE html>\n<html lang=\"") + (ja ? "ja" : "en") +
                     "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     (ja ? "バールドウィン錯視: 結果" : "Baldwin illusion: results") +
                     "</title>\n<style>\nbody { font-family: \"Ume P Gothic\", sans-serif; margin: 2em; }\n"
                     "table { border-collapse: collapse; font-size: 90%; }\n"
                     "th, td { border: 1px solid #999; padding: 0.2em 0.5em; text-align: right; }\n"
                     "img { max-width: 100%; height: auto; }\n.table { overflow-x: auto; }\n</style>\n</head>\n<body>\n<h1>" +
                     (ja ? "バールドウィン錯視: 結果" : "Baldwin illusion: results") + "</h1>\n<p>" +
                     (ja ? "データ: " : "Data: ");
  // Lists the input files in the order they were given, joined by ", ".
  for (std::size_t i = 0; i < files.size(); ++i) {
    page += (i ? ", " : "") + html_escaped(files[i]);
  }
  page += "</p>\n<h2>" + html_escaped(curve.title) +
          "</h2>\n<p><img alt=\"" + (ja ? "恒常誤差の曲線" : "constant error curve") + "\" width=\"" +
          std::to_string(chart::kWidth) + "\" height=\"" + std::to_string(chart::kHeight) +
          "\" src=\"data:image/png;base64," + png.toStdString() + "\"></p>\n";
  // The error bar note is added only when the chart supplies one.
  if (!curve.error_bars.empty()) {
    page += "<p>" + html_escaped(curve.error_bars) + "</p>\n";
  }
  page += "<h2>" + std::string(ja ? "条件ごと (観察者間)" : "By condition, across observers") + "</h2>\n" +
          html_table(conditions) + "<h2>" + (ja ? "観察者・条件ごと" : "By observer and condition") + "</h2>\n" +
          html_table(observers) + "</body>\n</html>\n";
  return page;
}

// A view of the string's own bytes, valid only while that string lives. The outputs array keeps
// every string alive for the whole write loop.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Arguments are read left to right. "-", anything not starting with "-", and everything after "--"
// is an input file. --help and --version answer at once, even if a later argument would be
// rejected. A repeated -o or --lang keeps the last value. The word after -o is taken as the value
// even if it starts with "-".
int main(int argc, char** argv) {
  std::string folder = ".";
  chart::Language language = chart::Language::ja;
  std::vector<std::string> files;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      files.emplace_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (arg == "--version" || arg == "-V") {
      std::cout << kProgram << " " << version::program() << "\n";
      return 0;
    } else if (arg == "-o" || arg == "--output" || arg == "--lang") {
      if (i + 1 >= argc) {
        return usage("option '" + std::string(arg) + "' needs a value");
      }
      const std::string_view value = argv[++i];
      if (arg == "--lang") {
        if (value != "ja" && value != "en") {
          return usage("--lang takes ja or en, not '" + std::string(value) + "'");
        }
        language = value == "ja" ? chart::Language::ja : chart::Language::en;
      } else {
        if (value.empty()) {
          return usage("the folder after '" + std::string(arg) + "' is empty");
        }
        folder = value;
      }
    } else {
      return usage("unknown option '" + std::string(arg) + "'");
    }
  }
  if (files.empty()) {
    return usage("no file given");
  }

  // summarize_files prints its own problems to the error stream. An empty result means status 1
  // before any folder is made or any file is written.
  const std::optional<stats::Summary> summary = tools::summarize_files(kProgram, files, std::cerr);
  if (!summary) {
    return 1;
  }
  std::error_code error;
  // Makes DIR and any missing parents before drawing. A folder that already exists is not an
  // error.
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << kProgram << ": " << folder << ": " << error.message() << "\n";
    return 1;
  }

  // The curve needs no display: off screen unless a platform is asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Qt is given only the program name, so none of the tool's arguments are read as Qt options.
  // qt_argc must stay alive as long as the application does, and as a local of main it does.
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  const tools::ReportChart curve = tools::draw_report_chart(*summary, language);
  // If either form of the curve is empty, nothing at all is written to DIR.
  if (curve.png.empty() || curve.svg.empty()) {
    std::cerr << kProgram << ": the curve could not be drawn\n";
    return 1;
  }
  const std::string conditions = stats::condition_table_csv(*summary);
  const std::string observers = stats::observer_table_csv(*summary);
  // Every file's content is built before the first write. A failure while drawing or building a
  // table therefore leaves DIR untouched.
  const std::pair<const char*, std::string> outputs[] = {
      {"summary.csv", conditions},
      {"observers.csv", observers},
      {"curve.png", curve.png},
      {"curve.svg", curve.svg},
      {"report.html", report_html(language, files, conditions, observers, curve)},
  };
  fileio::remove_temporary_files_on_signals();
  // Files are written in the order listed, and the first failure stops the run with status 1.
  // Files already written by then stay replaced, and later ones keep their old content.
  for (const auto& [name, bytes] : outputs) {
    const std::string path = (std::filesystem::path(folder) / name).string();
    try {
      fileio::write_file_safely(path, bytes_of(bytes));
    } catch (const fileio::CannotCreateFile& failure) {
      std::cerr << kProgram << ": " << path << ": " << std::strerror(failure.error()) << "\n";
      return 1;
    } catch (const fileio::StreamWriteError& failure) {
      std::cerr << kProgram << ": " << path << ": " << std::strerror(failure.error()) << "\n";
      return 1;
    }
  }
  return 0;
}
