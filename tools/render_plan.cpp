// SPDX-License-Identifier: MIT
#include "tools/render_plan.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "stimulus/figure.h"
#include "stimulus/shape.h"

namespace render {

namespace {

// The raw text of each option, left empty until the option is given. read_values lets each one be
// set at most once.
struct Values {
  std::optional<std::string> stimulus, length, size, shape, output, width, height;
};

// Ties an option's long name, and its alias if it has one, to the Values member it fills. The
// pointer to member lets one loop in read_values serve every option.
struct Option {
  const char* name;
  const char* alias;
  std::optional<std::string> Values::*slot;
};

constexpr Option kOptions[] = {
    {"--stimulus", nullptr, &Values::stimulus}, {"--length", nullptr, &Values::length},
    {"--size", nullptr, &Values::size},         {"--shape", nullptr, &Values::shape},
    {"--output", "-o", &Values::output},        {"--width", nullptr, &Values::width},
    {"--height", nullptr, &Values::height},
};

// A linear search by long name or alias. It returns null for anything else, including the help and
// version flags, which read_values handles before it gets here.
const Option* find_option(std::string_view name) {
  for (const Option& o : kOptions) {
    if (name == o.name || (o.alias != nullptr && name == o.alias)) return &o;
  }
  return nullptr;
}

bool is_flag(std::string_view arg) {
  return arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version";
}

// What follows an option is its value unless it is itself an option: "--length -5" is a
// length, "--length --size 80" a missing length.
bool looks_like_option(std::string_view arg) {
  // "-o" counts as an option here, so "--size -o x.bmp" reports a missing size. Any other
  // single-dash word, such as "-5", is taken as a value.
  return arg.starts_with("--") || arg == "-o" || is_flag(arg);
}

// The name used in messages: "-o/--output" when the option has an alias, else just the long name.
std::string shown(const Option& o) { return o.alias != nullptr ? std::string(o.alias) + "/" + o.name : o.name; }

Values read_values(const std::vector<std::string>& arguments, Plan& plan) {
  Values v;
  // Help and version are only noted, and reading goes on, so a bad argument after them is still
  // refused. Only long options take the "name=value" form. "-o=x" is looked up whole and refused
  // as unknown, while "--width=" keeps its empty value instead of taking the next argument.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    if (arg == "-h" || arg == "--help") {
      plan.help = true;
      continue;
    }
    if (arg == "-V" || arg == "--version") {
      plan.version = true;
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string> value;
    if (arg.starts_with("--")) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        value = std::string(arg.substr(eq + 1));
      }
    }
    const Option* option = find_option(name);
    if (option == nullptr) {
      if (arg.starts_with("-")) throw UsageError("unknown option " + std::string(arg));
      throw UsageError("unexpected argument " + std::string(arg));
    }
    if (!value) {
      // A value is needed: either there is no next argument, or the next one looks like an option.
      if (i + 1 == arguments.size() || looks_like_option(arguments[i + 1])) {
        throw UsageError("option " + std::string(name) + " needs a value");
      }
      value = arguments[++i];
    }
    // Writes through the member pointer. "--output a -o b" fills the same slot twice and is
    // refused.
    std::optional<std::string>& slot = v.*(option->slot);
    if (slot) throw UsageError("option " + shown(*option) + " given twice");
    slot = std::move(value);
  }
  return v;
}

// Turns the reader's NotAnInteger into a UsageError that starts with the option's name, so the
// message says which option was wrong.
std::int32_t integer(const std::string& text, const char* option) {
  try {
    return stimulus::read_integer(text);
  } catch (const stimulus::NotAnInteger& e) {
    throw UsageError(std::string(option) + ": " + e.what());
  }
}

// "a,b:c,d:e:f" into its values, in order. Each item is a value or an inclusive range
// first:last[:step]; `one` reads a value that is no range (a shape's name).
template <typename One>
std::vector<std::int32_t> read_list(const std::string& text, const char* option, One one) {
  // Example: "10:20:5,40" gives 10, 15, 20, 40. The range 10:21:5 also gives 10, 15, 20, because
  // the last value need not be reached.
  std::vector<std::int32_t> values;
  std::size_t start = 0;
  while (true) {
    // Taking the min turns npos into the text's size, so the final item runs to the end of the
    // text. A trailing comma leaves an empty last item, which goes to `one`.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
      const std::size_t colon = std::min(item.find(':', from), item.size());
      parts.push_back(item.substr(from, colon - from));
      if (colon == item.size()) break;
      from = colon + 1;
    }
    if (parts.size() == 1) {
      values.push_back(one(parts[0]));
    } else if (parts.size() <= 3) {
      // The values are held in 64 bits, so last - first and v += step cannot overflow even at the
      // int32 bounds.
      const std::int64_t first = integer(parts[0], option), last = integer(parts[1], option);
      const std::int64_t step = parts.size() == 3 ? integer(parts[2], option) : 1;
      if (step <= 0) throw UsageError(std::string(option) + ": the step of " + item + " must be above 0");
      if (first > last) throw UsageError(std::string(option) + ": the range " + item + " runs backwards");
      // For 10:21:5 this gives 11 / 5 + 1 = 3. Because the count is checked before anything is
      // pushed, a range such as 0:2000000000 is refused without allocating.
      const std::int64_t count = (last - first) / step + 1;
      if (count > kMaxFiles - static_cast<std::int64_t>(values.size())) {
        throw UsageError(std::string(option) + " gives more than " + std::to_string(kMaxFiles) +
                         " values, the most files one run makes");
      }
      for (std::int64_t v = first; v <= last; v += step) values.push_back(static_cast<std::int32_t>(v));
    } else {
      throw UsageError(std::string(option) + ": '" + item + "' is neither a value nor a range first:last[:step]");
    }
    // Single values and short ranges also add up. This check catches a list that passes the limit
    // one item at a time.
    if (static_cast<std::int64_t>(values.size()) > kMaxFiles) {
      throw UsageError(std::string(option) + " gives more than " + std::to_string(kMaxFiles) +
                       " values, the most files one run makes");
    }
    if (comma == text.size()) return values;
    start = comma + 1;
  }
}

// A side is 400 when the option is not given. Text that cannot be read becomes 0, so it gets the
// same "above 0" message as zero and negative numbers.
int image_side(const std::optional<std::string>& text, const char* option) {
  if (!text) return 400;
  std::int32_t value = 0;
  try {
    value = stimulus::read_integer(*text);
  } catch (const stimulus::NotAnInteger&) {
    value = 0;
  }
  if (value <= 0) throw UsageError(std::string(option) + " must be a whole number above 0, not '" + *text + "'");
  return value;
}

// Only ASCII capitals in the text are lowered, so the suffix must be given in lower case. Example:
// "OUT.PNG" matches ".png".
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// A field's number is its index in this array. read_pattern stores that number and expand switches
// on it.
constexpr std::string_view kFields[] = {"{stimulus}", "{length}", "{size}", "{shape}"};

// The pattern's pieces: literal text and field numbers (0 to 3) in turn. "{{" and "}}"
// stand for a literal brace, as in Python's format strings.
struct Pattern {
  std::vector<std::string> literals;  // one more than fields
  std::vector<int> fields;
};

// Example: "out/{shape}_{{x}}.png" gives the literals "out/" and "_{x}.png", with the fields [3].
Pattern read_pattern(const std::string& text) {
  Pattern p{{std::string()}, {}};
  // A field may only start after the last slash. That keeps every file in one folder, and
  // read_plan relies on this when it places the manifest.
  const std::size_t name_start = text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '{' && text[i] != '}') {
      p.literals.back() += text[i++];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == text[i]) {
      p.literals.back() += text[i];
      i += 2;
      continue;
    }
    if (text[i] == '}') throw UsageError("-o: a single } (write }} for a literal one)");
    int field = -1;
    // Tries each field name at position i. The opening brace has already been checked not to be
    // doubled.
    for (int f = 0; f < 4; ++f) {
      if (text.compare(i, kFields[f].size(), kFields[f]) == 0) field = f;
    }
    if (field < 0) {
      const std::size_t close = text.find('}', i);
      throw UsageError("-o: unknown field " +
                       (close == std::string::npos ? text.substr(i) : text.substr(i, close - i + 1)) +
                       " (the fields are {stimulus}, {length}, {size} and {shape})");
    }
    if (i < name_start) throw UsageError("-o: fields may stand only in the file's name, not in its folder");
    p.fields.push_back(field);
    p.literals.emplace_back();
    i += kFields[field].size();
  }
  return p;
}

// Joins the literals and fields in turn. The stimulus becomes "test" or "comparison", the numbers
// are written in decimal, and the shape goes through shape_name.
std::string expand(const Pattern& p, const Job& job) {
  std::string name = p.literals[0];
  for (std::size_t i = 0; i < p.fields.size(); ++i) {
    switch (p.fields[i]) {
      case 0: name += job.test ? "test" : "comparison"; break;
      case 1: name += std::to_string(job.length); break;
      case 2: name += std::to_string(job.size); break;
      default: name += shape_name(job.shape); break;
    }
    name += p.literals[i + 1];
  }
  return name;
}

// The product of the counts, refused once it passes kMaxFiles. Testing total > kMaxFiles / c is
// exactly total * c > kMaxFiles for whole numbers, so the product itself never overflows. Example:
// {2, 3, 4, 5} gives 120. A zero count skips the test and makes the total 0.
std::size_t checked_product(std::initializer_list<std::size_t> counts) {
  std::size_t total = 1;
  for (std::size_t c : counts) {
    if (c != 0 && total > static_cast<std::size_t>(kMaxFiles) / c) {
      throw UsageError("the set would have more than " + std::to_string(kMaxFiles) +
                       " files, the most one run makes");
    }
    total *= c;
  }
  return total;
}

}  // namespace

std::string shape_name(std::int32_t shape) {
  // The number for an index with no row: unlike the record, file names must tell
  // such shapes apart.
  const stimulus::Shape* row = stimulus::find_shape(shape);
  return row != nullptr ? std::string(row->name) : std::to_string(shape);
}

// Steps in order: raw values, then the required options, the value lists, the image size, the
// format, the pattern, the file count, the jobs and the manifest. Every check is done before any
// job is returned.
Plan read_plan(const std::vector<std::string>& arguments) {
  Plan plan;
  const Values v = read_values(arguments, plan);
  // Help or version returns before the required options are checked, so "--help" on its own is
  // valid. The plan's jobs are then empty.
  if (plan.help || plan.version) return plan;

  auto required = [](const std::optional<std::string>& value, const char* name) -> const std::string& {
    if (!value) throw UsageError(std::string("missing ") + name + " (see --help)");
    return *value;
  };
  const std::string& kind = required(v.stimulus, "--stimulus");
  const std::string& length_text = required(v.length, "--length");
  const std::string& size_text = required(v.size, "--size");
  const std::string& shape_text = required(v.shape, "--shape");
  const std::string& output = required(v.output, "-o FILE");

  // With "both", test comes before comparison. This is the outermost loop below, so all test files
  // come first.
  std::vector<bool> kinds;
  if (kind == "test") {
    kinds = {true};
  } else if (kind == "comparison") {
    kinds = {false};
  } else if (kind == "both") {
    kinds = {true, false};
  } else {
    throw UsageError("unknown stimulus '" + kind + "' (test, comparison or both)");
  }
  const std::vector<std::int32_t> lengths =
      read_list(length_text, "--length", [](const std::string& t) { return integer(t, "--length"); });
  const std::vector<std::int32_t> sizes =
      read_list(size_text, "--size", [](const std::string& t) { return integer(t, "--size"); });
  const std::vector<std::int32_t> shapes = read_list(shape_text, "--shape", [](const std::string& t) {
    // Leading blanks are skipped before a name as before a number.
    const std::string_view name = std::string_view(t).substr(std::min(t.find_first_not_of(' '), t.size()));
    // A shape's name is tried first, on the text without its leading blanks. A number is then read
    // from the text as given.
    if (const stimulus::Shape* row = stimulus::find_shape(name)) return row->index;
    try {
      return stimulus::read_integer(t);
    } catch (const stimulus::NotAnInteger&) {
      throw UsageError("unknown shape '" + t + "' (" + stimulus::shape_names(", ") + " or a number)");
    }
  });

  plan.width = image_side(v.width, "--width");
  plan.height = image_side(v.height, "--height");
  // The product is taken in 64 bits so it cannot overflow an int. Example: 8000 x 7000 =
  // 56,000,000, which is over the limit.
  if (static_cast<std::int64_t>(plan.width) * plan.height > kMaxPixels) {
    throw UsageError("a " + std::to_string(plan.width) + " x " + std::to_string(plan.height) +
                     " image is larger than the limit of " + std::to_string(kMaxPixels) +
                     " pixels (" + std::to_string(kMaxImageBytes / 1'000'000) + " MB to draw)");
  }

  Format format = Format::kBmp;
  // The format comes from the suffix of the whole -o text, so every file of the run shares it.
  // ".PNG" counts as well.
  if (ends_with_ignoring_case(output, ".png")) {
    format = Format::kPng;
  } else if (!ends_with_ignoring_case(output, ".bmp")) {
    throw UsageError("the output file must end in .bmp or .png: " + output);
  }
  const Pattern pattern = read_pattern(output);
  const std::size_t count = checked_product({kinds.size(), shapes.size(), sizes.size(), lengths.size()});
  // A pattern with no fields is allowed only for a single file, and that file gets no manifest.
  if (pattern.fields.empty() && count > 1) {
    throw UsageError(std::to_string(count) +
                     " files would result: -o must be a pattern with {stimulus}, {length}, {size} or {shape}");
  }

  plan.jobs.reserve(count);
  std::unordered_set<std::string> names;
  // The loops nest as kinds, shapes, sizes, then lengths, so the length changes fastest.
  for (bool test : kinds) {
    for (std::int32_t shape : shapes) {
      for (std::int32_t size : sizes) {
        for (std::int32_t length : lengths) {
          Job job{test, length, size, shape, std::string(), format};
          job.path = expand(pattern, job);
          // Names collide when the pattern leaves out a field that varies, such as "{size}.png"
          // with two lengths, or when a list repeats a value, such as "--length 5,5".
          if (!names.insert(job.path).second) {
            throw UsageError("-o gives two files the name " + job.path);
          }
          plan.jobs.push_back(std::move(job));
        }
      }
    }
  }
  if (!pattern.fields.empty()) {
    // Fields stand only in the name: every file has the same folder.
    const std::string& first = plan.jobs.front().path;
    const std::size_t slash = first.rfind('/');
    // Example: "out/{shape}.png" gives "out/manifest.csv". A pattern with no slash puts
    // "manifest.csv" in the current folder.
    plan.manifest = (slash == std::string::npos ? std::string() : first.substr(0, slash + 1)) + "manifest.csv";
  }
  return plan;
}

}  // namespace render
