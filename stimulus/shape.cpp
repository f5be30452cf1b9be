// SPDX-License-Identifier: MIT
#include "stimulus/shape.h"

namespace stimulus {

// The separator goes before every name but the first, so a one-row table gives just that name.
std::string shape_names(std::string_view separator) {
  std::string names;
  for (const Shape& s : kShapes) {
    if (!names.empty()) names += separator;
    names += s.name;
  }
  return names;
}

}  // namespace stimulus
