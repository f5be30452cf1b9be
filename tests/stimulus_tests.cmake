# SPDX-License-Identifier: MIT
# The drawing rules, the two stimuli, the BMP writer and the renderer.
baldwin_test(figure_test SOURCES figure_test.cpp LIBS baldwin_stimulus)
baldwin_test(stimulus_drawing_test SOURCES stimulus_drawing_test.cpp LIBS baldwin_stimulus)
baldwin_test(bmp_writer_test SOURCES bmp_writer_test.cpp LIBS baldwin_export baldwin_stimulus PkgConfig::LIBACL)
find_package(PNG REQUIRED)
set_package_properties(PNG PROPERTIES PURPOSE "libpng: the tests read back the PNG files written")
baldwin_test(png_writer_test SOURCES png_writer_test.cpp LIBS baldwin_export PNG::PNG)
# libcrypto checks the SHA-256 sums of the renderer's manifest, which nettle works out.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
set_package_properties(OpenSSL PROPERTIES TYPE REQUIRED
  PURPOSE "libcrypto: a second SHA-256 to check the renderer's manifest against")
baldwin_test(render_tool_test QT SOURCES render_tool_test.cpp
  LIBS baldwin_export baldwin_stimulus Qt6::Gui OpenSSL::Crypto)
# The renderer is run as a program, so it has to be there before its test.
add_dependencies(render_tool_test baldwin-render)
# The renderer's list of files, its writes failing through the write seam.
baldwin_test(manifest_test SOURCES manifest_test.cpp LIBS baldwin_manifest)
