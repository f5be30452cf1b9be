// baldwin-render: draws one stimulus with the program's own drawing code and writes
// it as a BMP or PNG file, for figures and for stimulus sets used elsewhere.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "export/bmp_writer.h"
#include "platform/raster/canvas.h"
#include "stimulus/comparison_stimulus.h"
#include "stimulus/figure.h"
#include "stimulus/test_stimulus.h"

namespace {

constexpr int kBadArguments = 2;
constexpr int kCannotWrite = 1;

constexpr const char* kHelp = R"(Usage: baldwin-render --stimulus test|comparison --length L --size S
                      --shape square|circle|N -o FILE [--width W] [--height H]

Draws one stimulus of the Baldwin illusion experiment exactly as the program draws
it, and writes it to FILE.

  --stimulus test        the test stimulus: a black line with a filled red square or
                         circle at each end, on white, with a black one-pixel border
                         (as the first trial shows it)
  --stimulus comparison  the comparison stimulus: a black line with black outlined,
                         white filled figures, inside a black one-pixel frame
  --length L             the line length parameter; the line covers L + 1 pixels
  --size S               the side of the square or the diameter of the circle
  --shape square|circle|N
                         the inducing figure; a number N is the shape index
                         (0 square, 1 circle, any other: the line alone)
  -o, --output FILE      where to write: a name ending in .bmp gets a 24-bit BMP file
                         (the bytes the program saves), .png a PNG with the same pixels
  --width W, --height H  the image size in pixels, 400 x 400 unless given
  -h, --help             this text

L and S are read as the program reads its boxes: decimal with an optional sign, or
hexadecimal after $, x, X, 0x or 0X ($3C is 60). The figure is placed about the
pixel (200, 200) whatever the image size. Values are taken as they are: a negative
length draws the line leftwards, and whatever falls outside the image is cut off.
An existing FILE is replaced; it holds either the old or the complete new image.

Exit status: 0 done, 1 the file could not be written, 2 bad arguments.
)";

struct Options {
  std::optional<std::string> stimulus, length, size, shape, output, width, height;
};

class BadArguments : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::optional<std::string>* slot_for(Options& o, std::string_view name) {
  if (name == "--stimulus") return &o.stimulus;
  if (name == "--length") return &o.length;
  if (name == "--size") return &o.size;
  if (name == "--shape") return &o.shape;
  if (name == "-o" || name == "--output") return &o.output;
  if (name == "--width") return &o.width;
  if (name == "--height") return &o.height;
  return nullptr;
}

Options parse(int argc, char** argv, bool& help) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      help = true;
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string> inline_value;
    if (arg.starts_with("--")) {
      std::size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inline_value = std::string(arg.substr(eq + 1));
      }
    }
    std::optional<std::string>* slot = slot_for(o, name);
    if (slot == nullptr) {
      if (arg.starts_with("-")) throw BadArguments("unknown option " + std::string(arg));
      throw BadArguments("unexpected argument " + std::string(arg));
    }
    if (inline_value) {
      *slot = *inline_value;
    } else if (i + 1 < argc) {
      // Taken whatever it looks like, so that "--length -5" works.
      *slot = argv[++i];
    } else {
      throw BadArguments("option " + std::string(name) + " needs a value");
    }
  }
  return o;
}

const std::string& required(const std::optional<std::string>& value, const char* name) {
  if (!value) throw BadArguments(std::string("missing ") + name + " (see --help)");
  return *value;
}

int image_side(const std::optional<std::string>& text, const char* name) {
  if (!text) return 400;
  std::int32_t value = 0;
  try {
    value = stimulus::read_integer(*text);
  } catch (const stimulus::NotAnInteger&) {
    value = 0;
  }
  if (value <= 0) throw BadArguments(std::string(name) + " must be a whole number above 0, not '" + *text + "'");
  return value;
}

std::int32_t shape_index(const std::string& text) {
  if (text == "square") return stimulus::kSquare;
  if (text == "circle") return stimulus::kCircle;
  try {
    return stimulus::read_integer(text);
  } catch (const stimulus::NotAnInteger&) {
    throw BadArguments("unknown shape '" + text + "' (square, circle or a number)");
  }
}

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

std::vector<std::uint8_t> encode_png(const raster::Bitmap& bitmap) {
  QImage image(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
  for (int y = 0; y < bitmap.height(); ++y) {
    std::memcpy(image.scanLine(y), bitmap.row(y), sizeof(raster::Pixel) * static_cast<std::size_t>(bitmap.width()));
  }
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw std::runtime_error("the PNG encoder failed");
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

int fail(int code, const std::string& message) {
  std::cerr << "baldwin-render: " << message << '\n';
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  bool help = false;
  Options o;
  try {
    o = parse(argc, argv, help);
  } catch (const BadArguments& e) {
    return fail(kBadArguments, e.what());
  }
  if (help) {
    std::cout << kHelp;
    return 0;
  }

  std::optional<raster::Canvas> canvas;
  bool png = false;
  try {
    const std::string& kind = required(o.stimulus, "--stimulus");
    const std::string& length = required(o.length, "--length");
    const std::string& size = required(o.size, "--size");
    const std::int32_t shape = shape_index(required(o.shape, "--shape"));
    const std::string& output = required(o.output, "-o FILE");
    const int width = image_side(o.width, "--width");
    const int height = image_side(o.height, "--height");
    if (kind != "test" && kind != "comparison") {
      throw BadArguments("unknown stimulus '" + kind + "' (test or comparison)");
    }
    png = ends_with_ignoring_case(output, ".png");
    if (!png && !ends_with_ignoring_case(output, ".bmp")) {
      throw BadArguments("the output file must end in .bmp or .png: " + output);
    }
    if (!png && 54 + bmp::bmp_row_bytes(width) * static_cast<std::uint64_t>(height) > UINT32_MAX) {
      throw BadArguments("a " + std::to_string(width) + " x " + std::to_string(height) +
                         " image does not fit in a BMP file");
    }
    try {
      canvas.emplace(width, height);
    } catch (const std::bad_alloc&) {
      return fail(kBadArguments, "not enough memory for a " + std::to_string(width) + " x " +
                                     std::to_string(height) + " image");
    } catch (const std::length_error&) {
      return fail(kBadArguments, "not enough memory for a " + std::to_string(width) + " x " +
                                     std::to_string(height) + " image");
    }
    if (kind == "test") {
      stimulus::draw_test_stimulus(*canvas, length, size, shape);
    } else {
      stimulus::draw_comparison_stimulus(*canvas, stimulus::read_integer(length), size, shape);
    }
  } catch (const BadArguments& e) {
    return fail(kBadArguments, e.what());
  } catch (const stimulus::NotAnInteger& e) {
    return fail(kBadArguments, e.what());
  }

  const std::string& output = *o.output;
  try {
    if (png) {
      const std::vector<std::uint8_t> bytes = encode_png(canvas->bitmap());
      bmp::write_file_safely(output, bytes);
    } else {
      bmp::save_bmp(output, canvas->bitmap());
    }
  } catch (const bmp::CannotCreateFile& e) {
    return fail(kCannotWrite, std::string(e.what()) + " (" + std::strerror(e.error()) + ")");
  } catch (const bmp::StreamWriteError& e) {
    return fail(kCannotWrite, std::string(e.what()) + " (" + output + ": " + std::strerror(e.error()) + ")");
  } catch (const std::exception& e) {
    return fail(kCannotWrite, "cannot write " + output + ": " + e.what());
  }
  return 0;
}
