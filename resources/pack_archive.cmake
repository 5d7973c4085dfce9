# Stages the skin archive's tree and zips it. Run with cmake -P and these variables:
#   SOURCE_DIR  the resources/ source folder      IMAGES_DIR  the generated images (theme-relative tree)
#   STAGE_DIR   a scratch folder (emptied first)  ARCHIVE     the zip to write    ZIP  the zip program
set(root ${STAGE_DIR}/resources)
set(theme ${root}/themes/default)
file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${theme} ${root}/lang)

file(COPY ${SOURCE_DIR}/themes/ DESTINATION ${root}/themes)
file(COPY ${IMAGES_DIR}/ DESTINATION ${theme})

file(GLOB lang_files ${SOURCE_DIR}/lang/*.ini)
if(lang_files)
  file(COPY ${lang_files} DESTINATION ${root}/lang)
endif()
file(GLOB config_files ${SOURCE_DIR}/common_config*.json ${SOURCE_DIR}/themes/default/common_config*.json)
if(config_files)
  file(COPY ${config_files} DESTINATION ${theme})
endif()

file(REMOVE ${ARCHIVE})
# -D: no folder entries, -X: no extra file attributes; entries are looked up by exact name.
execute_process(COMMAND ${ZIP} -q -r -X -D -9 ${ARCHIVE} resources
                WORKING_DIRECTORY ${STAGE_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip failed (${rc}) for ${ARCHIVE}")
endif()
