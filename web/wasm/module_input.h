// SPDX-License-Identifier: MIT
#pragma once
// Bytes the page hands over to the module: it asks for room, writes the bytes into the
// module's memory there, then calls the function that reads them. No exceptions: a
// request that is too large, or that memory cannot meet, gets no room.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

class ModuleInput {
 public:
  // Room for `size` bytes (the last input goes); null when `size` is negative or above
  // `most`, or there is no memory for it.
  char* make_room(std::int32_t size, std::size_t most) {
    data_.reset();
    size_ = 0;
    if (size < 0 || static_cast<std::size_t>(size) > most) return nullptr;
    data_.reset(new (std::nothrow) char[static_cast<std::size_t>(size) + 1]);
    if (!data_) return nullptr;
    size_ = static_cast<std::size_t>(size);
    return data_.get();
  }

  bool given() const { return data_ != nullptr; }
  std::string_view bytes() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};
