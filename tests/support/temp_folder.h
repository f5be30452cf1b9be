// SPDX-License-Identifier: MIT
#pragma once
// A fresh folder for a test's files, removed with everything in it afterwards, whatever
// permissions a test left on them. Mixed into a fixture: dir_, at(name), entries().
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

namespace test_support {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "baldwin-test") {
    std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a folder " + name);
    dir_ = name;
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& path() const { return dir_; }
  // The names in the folder (or in `folder`), hidden ones included.
  std::set<std::string> entries(const std::string& folder = "") const {
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(folder.empty() ? dir_ : folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 protected:
  std::string dir_;
};

}  // namespace test_support
