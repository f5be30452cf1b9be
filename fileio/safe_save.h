// SPDX-License-Identifier: MIT
#pragma once
// Putting a file's bytes at a path so that the path holds either the old file untouched
// or the complete new one, and so that nothing is left behind by a failure or a kill.
//
// The new bytes go to a file with no name (O_TMPFILE) in the target's folder, are
// flushed to the disk, and only then take the target's name: a new target directly,
// an existing one by a rename over it. Where the file system has no nameless files, a
// hidden named file (.baldwin-XXXXXXXXXX.tmp) stands in for it, which a failure
// removes and which remove_temporary_files_on_signals() removes on SIGINT, SIGTERM and
// SIGHUP.
//
// Where a replacement would change what the existing file is, or cannot be made, the
// bytes are written into the existing file in place instead, as a plain overwrite
// would: the file has more than one hard link, its owner, group, exact mode, ACL or
// extended attributes could not be given to a new file, its folder refuses new files
// (or a rename over it) although the file itself is writable, or it is mounted over
// (a bind mount, which a rename cannot replace). Such a save is not atomic: a failure
// or kill half-way leaves the file part new, part old.
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "fileio/file_io.h"

namespace fileio {

// The file cannot be made at the path (empty path, missing folder, a folder, a
// read-only file, no rights). what() is "ファイル <path> を作成できません", the path as
// typed. Nothing at the path has changed.
class CannotCreateFile : public std::runtime_error {
 public:
  CannotCreateFile(const std::string& path, int error);
  const std::string& path() const { return path_; }
  // The system's reason (an errno value), for tools that show more than the message.
  int error() const { return error_; }

 private:
  std::string path_;
  int error_;
};

// A write failed or stopped short. what() is "ストリームへの書き込みエラー". Nothing at the
// path has changed, unless the save was one made in place.
class StreamWriteError : public std::runtime_error {
 public:
  explicit StreamWriteError(int error);
  int error() const { return error_; }

 private:
  int error_;
};

// Puts bytes at path, exactly as typed: nothing trimmed, no folder made, the extension
// never looked at. An existing regular file keeps its owner, group, mode bits, ACL and
// extended attributes; a new one gets those of any newly made file (0666 less the
// umask). A symbolic link is followed to the file it names where open() would follow
// it: not one another user made in a sticky world-writable folder (EACCES). A path
// naming a device or pipe is written straight through, since it cannot be replaced.
// Throws CannotCreateFile or StreamWriteError; after either, no new file is left behind.
// `before_placing`, if given, runs once the complete new file is ready, right before it
// takes the path (before the first byte, for a save in place or to a pipe), with the
// signals of remove_temporary_files_on_signals() held until it has: a note of the file
// (a line in a list of files) made there is never missing for a file at the path. If it
// throws, the path is left as it was; if the save fails after it ran, the note is stale.
void write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes,
                       FileIo& io = system_file_io(), const std::function<void()>& before_placing = {});

// Makes SIGINT, SIGTERM and SIGHUP remove a named temporary file that a save in
// progress has made, before the signal ends the process as it would have anyway.
void remove_temporary_files_on_signals();

}  // namespace fileio
