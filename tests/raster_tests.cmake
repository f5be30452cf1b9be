# SPDX-License-Identifier: MIT
baldwin_test(raster_test
  SOURCES raster_reference_test.cpp raster_geometry_test.cpp
  LIBS baldwin_raster)
