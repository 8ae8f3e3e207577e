# qpack_add_launcher: a launcher executable built from a folder of files, for projects that build
# their setup from sources.
#
#   qpack_add_launcher(<target> FOLDER <dir> LAUNCH <entry name>
#                      [OUTPUT <file>]          default: <current binary dir>/<target>.exe
#                      [LAUNCHER <exe>]         the launcher to bind into; default: qpack's i686 one
#                      [LEVEL <0-9>] [QPACK <qpack executable>] [DEPENDS <targets or files>...])
#
# The target is built by default; the folder's files (as found at configure time, and again when
# they change) and the launcher are its dependencies. The output's path is the target's
# QPACK_LAUNCHER_FILE property.
function(qpack_add_launcher target)
  cmake_parse_arguments(QPACK "" "FOLDER;LAUNCH;OUTPUT;LAUNCHER;LEVEL;QPACK" "DEPENDS" ${ARGN})
  if(NOT QPACK_FOLDER OR NOT QPACK_LAUNCH)
    message(FATAL_ERROR "qpack_add_launcher(${target}) needs FOLDER and LAUNCH")
  endif()
  if(NOT QPACK_OUTPUT)
    set(QPACK_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe)
  endif()
  if(NOT QPACK_QPACK)
    find_program(QPACK_PROGRAM qpack REQUIRED)
    set(QPACK_QPACK ${QPACK_PROGRAM})
  endif()
  set(options --quiet --launch ${QPACK_LAUNCH} --output ${QPACK_OUTPUT})
  set(depends ${QPACK_QPACK} ${QPACK_DEPENDS})
  if(QPACK_LAUNCHER)
    list(APPEND options --launcher ${QPACK_LAUNCHER})
    list(APPEND depends ${QPACK_LAUNCHER})
  endif()
  if(NOT "${QPACK_LEVEL}" STREQUAL "")
    list(APPEND options --level ${QPACK_LEVEL})
  endif()
  file(GLOB files CONFIGURE_DEPENDS ${QPACK_FOLDER}/*)
  add_custom_command(
    OUTPUT ${QPACK_OUTPUT}
    COMMAND ${QPACK_QPACK} create ${options} ${QPACK_FOLDER}
    DEPENDS ${depends} ${files}
    COMMENT "Making the launcher ${QPACK_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${QPACK_OUTPUT})
  set_target_properties(${target} PROPERTIES QPACK_LAUNCHER_FILE ${QPACK_OUTPUT})
endfunction()
