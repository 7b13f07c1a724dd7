# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

# The harness library shared by the fuzz targets and the robustness tests.
# Included once by whichever of fuzz/ and tests/robustness/ comes first.
option(ZPM_FUZZ_AUTHORING "Fuzz and replay the authoring tool's readers" ON)
if(NOT TARGET zpm_fuzz_harness)
  set(ZPM_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
  add_library(zpm_fuzz_harness STATIC
    ${ZPM_FUZZ_DIR}/harness/registry.cpp
    ${ZPM_FUZZ_DIR}/harness/song_player.cpp
    ${ZPM_FUZZ_DIR}/harness/synth_events.cpp
    ${ZPM_FUZZ_DIR}/harness/module_convert.cpp)
  target_link_libraries(zpm_fuzz_harness PUBLIC zpm_player zpm_synth zpm_convert)
  if(TARGET zpm_authoring AND ZPM_FUZZ_AUTHORING)
    target_sources(zpm_fuzz_harness PRIVATE
      ${ZPM_FUZZ_DIR}/harness/midi_build.cpp
      ${ZPM_FUZZ_DIR}/harness/bank_json.cpp)
    target_link_libraries(zpm_fuzz_harness PUBLIC zpm_authoring)
    target_compile_definitions(zpm_fuzz_harness PRIVATE ZPM_FUZZ_HAVE_AUTHORING=1)
  endif()
endif()
