# SPDX-License-Identifier: Apache-2.0
# The per-target checks, shared by the libFuzzer binaries (fuzz/) and the
# replay test (tests/fuzz_regressions). Included from both; defined once.
#   varno_fuzz_checks      the parser targets (converters, reader, model)
#   varno_fuzz_cli_checks  the `varno` inspector target
#   varno_fuzz_registry    all targets by name (the replay test)
if(NOT TARGET varno_fuzz_checks)
  add_library(varno_fuzz_checks STATIC
    ${CMAKE_CURRENT_LIST_DIR}/targets/converter_property.cpp
    ${CMAKE_CURRENT_LIST_DIR}/targets/converter_targets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/targets/stl_reference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/targets/reader_target.cpp
    ${CMAKE_CURRENT_LIST_DIR}/targets/model_target.cpp)
  target_include_directories(varno_fuzz_checks PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(varno_fuzz_checks
    PUBLIC varno_stl varno_glyphs varno_metafile varno_reader varno_model varno_converter
    PRIVATE varno_warnings)
  target_compile_features(varno_fuzz_checks PUBLIC cxx_std_17)

  add_library(varno_fuzz_cli_checks STATIC ${CMAKE_CURRENT_LIST_DIR}/targets/varno_target.cpp)
  target_include_directories(varno_fuzz_cli_checks PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(varno_fuzz_cli_checks PUBLIC varno_cli varno_reader PRIVATE varno_warnings)

  add_library(varno_fuzz_registry STATIC ${CMAKE_CURRENT_LIST_DIR}/targets/registry.cpp)
  target_link_libraries(varno_fuzz_registry
    PUBLIC varno_fuzz_checks varno_fuzz_cli_checks PRIVATE varno_warnings)

  # `varno render` needs cairo (tools/render).
  if(VARNO_RENDER)
    add_library(varno_fuzz_render_checks STATIC ${CMAKE_CURRENT_LIST_DIR}/targets/render_target.cpp)
    target_include_directories(varno_fuzz_render_checks PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(varno_fuzz_render_checks PUBLIC varno_render varno_reader PRIVATE varno_warnings)
    target_link_libraries(varno_fuzz_registry PUBLIC varno_fuzz_render_checks)
    target_compile_definitions(varno_fuzz_registry PRIVATE VARNO_FUZZ_HAVE_RENDER)
  endif()

  # cadimport is built with VARNO_IGES.
  if(VARNO_IGES)
    add_library(varno_fuzz_iges_checks STATIC ${CMAKE_CURRENT_LIST_DIR}/targets/iges_target.cpp)
    target_include_directories(varno_fuzz_iges_checks PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(varno_fuzz_iges_checks PUBLIC varno_iges varno_reader PRIVATE varno_warnings)
    target_link_libraries(varno_fuzz_registry PUBLIC varno_fuzz_iges_checks)
    target_compile_definitions(varno_fuzz_registry PRIVATE VARNO_FUZZ_HAVE_IGES)
  endif()

  # stepimport is built with VARNO_STEP.
  if(VARNO_STEP)
    add_library(varno_fuzz_step_checks STATIC ${CMAKE_CURRENT_LIST_DIR}/targets/step_target.cpp)
    target_include_directories(varno_fuzz_step_checks PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(varno_fuzz_step_checks PUBLIC varno_step varno_reader PRIVATE varno_warnings)
    target_link_libraries(varno_fuzz_registry PUBLIC varno_fuzz_step_checks)
    target_compile_definitions(varno_fuzz_registry PRIVATE VARNO_FUZZ_HAVE_STEP)
  endif()
endif()
