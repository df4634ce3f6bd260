# The program's assets as Qt resources of the qrd_ui layer:
#   :/assets/...                 everything under assets/ (icons, licence texts)
#   :/assets/fonts/Inter-*.otf   the Inter faces from Debian's fonts-inter
#   :/assets/fonts/InterTabular-*.otf  copies whose default digits are tabular,
#                                made at build time by make_tabular_font.py

set(QRD_INTER_DIR /usr/share/fonts/opentype/inter CACHE PATH "Folder holding the Inter OpenType faces")
find_program(QRD_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
execute_process(COMMAND ${QRD_PYTHON3} -c "import fontTools"
  RESULT_VARIABLE qrd_fonttools_missing OUTPUT_QUIET ERROR_QUIET)
if(qrd_fonttools_missing)
  message(FATAL_ERROR "${QRD_PYTHON3} cannot import fontTools; scripts/setup installs python3-fonttools.")
endif()

set(qrd_gen ${CMAKE_BINARY_DIR}/generated)
set(qrd_font_files)
# The weights the text styles use.
foreach(face Regular Medium SemiBold Bold)
  set(src ${QRD_INTER_DIR}/Inter-${face}.otf)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "${src} is missing; scripts/setup installs fonts-inter.")
  endif()
  set(plain ${qrd_gen}/assets/fonts/Inter-${face}.otf)
  set(tab ${qrd_gen}/assets/fonts/InterTabular-${face}.otf)
  add_custom_command(OUTPUT ${plain}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qrd_gen}/assets/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${plain}
    DEPENDS ${src} VERBATIM)
  add_custom_command(OUTPUT ${tab}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qrd_gen}/assets/fonts
    COMMAND ${QRD_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/make_tabular_font.py ${src} ${tab} "Inter Tabular"
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/cmake/make_tabular_font.py VERBATIM)
  list(APPEND qrd_font_files ${plain} ${tab})
endforeach()
set_source_files_properties(${qrd_font_files} PROPERTIES GENERATED TRUE)
qt_add_resources(qrd_ui qrd_fonts PREFIX / BASE ${qrd_gen} FILES ${qrd_font_files})

file(GLOB_RECURSE qrd_asset_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
qt_add_resources(qrd_ui qrd_assets PREFIX / BASE ${CMAKE_SOURCE_DIR} FILES ${qrd_asset_files})
