# SPDX-License-Identifier: MIT
# The version of a build. The release is the project's VERSION, which the changelog and
# the AppStream metainfo name. A build from git adds the commit's time (UTC) and short
# hash, so that each commit's package is newer than the one before it (Debian's order:
# 1.0.0 < 1.0.0+git20261215.073000.c4308e1 < 1.0.0+git20261216.091500.5f0e2aa < 1.0.1),
# and ".dirty" when tracked files differ from the commit. An archive that `git archive`
# made (GitHub's downloads too) names its commit in cmake/git_archive_commit.txt; other
# sources without git are the release alone.
#
# baldwin_build_version(<variable> <release> <source folder>)
# As a script (cmake -DRELEASE=... -DSOURCE_DIR=... -DTEMPLATE=... -DOUTPUT=...
# -DVERSION_FILE=... -P build_version.cmake) it writes OUTPUT from TEMPLATE with
# @BALDWIN_BUILD_VERSION@ filled in, and the version alone to VERSION_FILE, each only
# when it changed.

function(baldwin_build_version variable release source_dir)
  set(commit "")
  set(dirty "")
  find_program(BALDWIN_GIT git)
  file(REAL_PATH "${source_dir}" source_dir)
  if(BALDWIN_GIT)
    # Only a checkout of this project: sources unpacked inside another git work tree
    # are not its commits.
    execute_process(COMMAND "${BALDWIN_GIT}" -C "${source_dir}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
    endif()
    if(NOT failed AND top STREQUAL source_dir)
      execute_process(COMMAND "${BALDWIN_GIT}" -C "${source_dir}" log -1 "--format=%H %ct"
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
      execute_process(COMMAND "${BALDWIN_GIT}" -C "${source_dir}" status --porcelain --untracked-files=no
        OUTPUT_VARIABLE changed RESULT_VARIABLE status_failed ERROR_QUIET)
      if(failed)
        set(commit "")
      elseif(status_failed OR NOT changed STREQUAL "")
        set(dirty ".dirty")
      endif()
    endif()
  endif()
  if(commit STREQUAL "" AND EXISTS "${source_dir}/cmake/git_archive_commit.txt")
    # "$Format:...$" in a checkout; the commit and its time in an archive.
    file(READ "${source_dir}/cmake/git_archive_commit.txt" commit)
  endif()
  if(commit MATCHES "^([0-9a-f]+) ([0-9]+)")
    set(hash "${CMAKE_MATCH_1}")
    set(seconds "${CMAKE_MATCH_2}")
    # string(TIMESTAMP) gives the time of SOURCE_DATE_EPOCH when it is set.
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} "${seconds}")
    string(TIMESTAMP time "%Y%m%d.%H%M%S" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    string(SUBSTRING "${hash}" 0 7 short)
    set(${variable} "${release}+git${time}.${short}${dirty}" PARENT_SCOPE)
  else()
    set(${variable} "${release}" PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.25)
  baldwin_build_version(BALDWIN_BUILD_VERSION "${RELEASE}" "${SOURCE_DIR}")
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
  file(CONFIGURE OUTPUT "${VERSION_FILE}" CONTENT "@BALDWIN_BUILD_VERSION@\n" @ONLY)
endif()
