# The four embedded font files, taken at build time from the installed Debian font packages
# (fonts-tlwg-loma-ttf: GPL-2+ with font exception; fonts-noto-cjk: SIL Open Font License 1.1).
# Defines LAUNCHER_FONT_FILES (their paths in the build tree), LAUNCHER_FONT_DIR (their folder, cached so
# that tests see it) and the target launcher_fonts.

set(LAUNCHER_FONT_PYTHON "/usr/bin/python3" CACHE FILEPATH
  "Python with Debian's python3-fonttools, used to extract the embedded fonts")
set(LAUNCHER_FONT_LOMA_REGULAR "/usr/share/fonts/truetype/tlwg/Loma.ttf" CACHE FILEPATH
  "Source of LomaN.ttf")
set(LAUNCHER_FONT_LOMA_BOLD "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf" CACHE FILEPATH
  "Source of LomaB.ttf")
set(LAUNCHER_FONT_CJK_REGULAR "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" CACHE FILEPATH
  "Collection holding the regular Simplified Chinese face")
set(LAUNCHER_FONT_CJK_BOLD "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc" CACHE FILEPATH
  "Collection holding the bold Simplified Chinese face")
set(LAUNCHER_FONT_CJK_FAMILY "Noto Sans CJK SC")

foreach(source IN ITEMS LAUNCHER_FONT_LOMA_REGULAR LAUNCHER_FONT_LOMA_BOLD
                        LAUNCHER_FONT_CJK_REGULAR LAUNCHER_FONT_CJK_BOLD)
  if(NOT EXISTS "${${source}}")
    message(WARNING "${source} (${${source}}) is missing: run tools/setup.sh to install the font packages")
  endif()
endforeach()

set(LAUNCHER_FONT_DIR "${CMAKE_CURRENT_BINARY_DIR}/fonts" CACHE INTERNAL "Where the embedded fonts are written")
set(LAUNCHER_FONT_FILES
  "${LAUNCHER_FONT_DIR}/LomaN.ttf"
  "${LAUNCHER_FONT_DIR}/LomaB.ttf"
  "${LAUNCHER_FONT_DIR}/SourceHanSansCNRegular.ttf"
  "${LAUNCHER_FONT_DIR}/SourceHanSansCNBold.ttf")
set(LAUNCHER_FONT_EXTRACTOR "${PROJECT_SOURCE_DIR}/tools/fonts/extract_fonts.py")

add_custom_command(
  OUTPUT ${LAUNCHER_FONT_FILES}
  COMMAND "${LAUNCHER_FONT_PYTHON}" "${LAUNCHER_FONT_EXTRACTOR}" --out "${LAUNCHER_FONT_DIR}"
    --face LomaN.ttf "${LAUNCHER_FONT_LOMA_REGULAR}" Loma Regular
    --face LomaB.ttf "${LAUNCHER_FONT_LOMA_BOLD}" Loma Bold
    --face SourceHanSansCNRegular.ttf "${LAUNCHER_FONT_CJK_REGULAR}" "${LAUNCHER_FONT_CJK_FAMILY}" Regular
    --face SourceHanSansCNBold.ttf "${LAUNCHER_FONT_CJK_BOLD}" "${LAUNCHER_FONT_CJK_FAMILY}" Bold
  DEPENDS "${LAUNCHER_FONT_EXTRACTOR}"
    "${LAUNCHER_FONT_LOMA_REGULAR}" "${LAUNCHER_FONT_LOMA_BOLD}"
    "${LAUNCHER_FONT_CJK_REGULAR}" "${LAUNCHER_FONT_CJK_BOLD}"
  COMMENT "Extracting the four embedded fonts"
  VERBATIM)
add_custom_target(launcher_fonts DEPENDS ${LAUNCHER_FONT_FILES})
