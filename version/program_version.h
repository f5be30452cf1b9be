// SPDX-License-Identifier: MIT
#pragma once
// The version of this build, worked out from git at every build
// (cmake/build_version.cmake), so that --version, the record's program_version, the
// renderer's manifest and the Debian package name the same build.
#include <string_view>

namespace version {

// This build: the release (the project's VERSION, which the changelog and the AppStream
// metainfo name), and for sources from git the commit's time (UTC) and short hash,
// ".dirty" when tracked files differ from it: "1.0.0+git20261215.073000.c4308e1".
std::string_view program();

}  // namespace version
