# SPDX-License-Identifier: MIT
# Run by `cmake --install` (install(CODE) sets entry_template, entry and bindir): writes
# the menu entry with the absolute path of the program being installed.
cmake_path(ABSOLUTE_PATH bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE program_dir)
set(BALDWIN_PROGRAM "${program_dir}/baldwin")
# A path with a blank or another reserved character is quoted as the desktop entry
# format asks: \ " ` $ escaped inside the quotes, then every \ doubled, % as %%.
if(BALDWIN_PROGRAM MATCHES "[^A-Za-z0-9/._+-]")
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" BALDWIN_PROGRAM "${BALDWIN_PROGRAM}")
  string(REPLACE "\\" "\\\\" BALDWIN_PROGRAM "${BALDWIN_PROGRAM}")
  string(REPLACE "%" "%%" BALDWIN_PROGRAM "${BALDWIN_PROGRAM}")
  set(BALDWIN_PROGRAM "\"${BALDWIN_PROGRAM}\"")
endif()
configure_file("${entry_template}" "${entry}" @ONLY)
