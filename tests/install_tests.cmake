# SPDX-License-Identifier: MIT
# The installed files, staged once with DESTDIR and then checked one aspect at a time.
set(install_check bash ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh)
set(install_args ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${BALDWIN_APP_ID})
add_test(NAME install_stage COMMAND ${install_check} stage ${install_args})
set_tests_properties(install_stage PROPERTIES FIXTURES_SETUP installed)
# install_home installs too, so it writes install_manifest.txt after install_stage.
foreach(check files desktop home metainfo release man icons)
  add_test(NAME install_${check} COMMAND ${install_check} ${check} ${install_args})
  set_tests_properties(install_${check} PROPERTIES FIXTURES_REQUIRED installed)
endforeach()

# The build's version from each kind of source, and its order in Debian's eyes.
add_test(NAME build_version COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/build_version_test.sh ${PROJECT_SOURCE_DIR})
