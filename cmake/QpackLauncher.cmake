# qpack_add_launcher: a launcher executable built from a folder of files, for projects that build
# their setup from sources; branded and signed there too, when asked.
#
#   qpack_add_launcher(<target> FOLDER <dir> LAUNCH <entry name>
#                      [OUTPUT <file>]          default: <current binary dir>/<target>.exe
#                      [LAUNCHER <exe> | X64]   the launcher to bind into; default: qpack's i686 one
#                      [LEVEL <0-9>] [QPACK <qpack executable>] [DEPENDS <targets or files>...]
#                      branding, as qpack create takes it:
#                      [ICON <ico>] [SPLASH <bmp>] [VERSION_INFO <KEY=VALUE>...]
#                      [FILE_VERSION <A.B.C.D>] [PRODUCT_VERSION <A.B.C.D>]
#                      [EXECUTION_LEVEL asInvoker|highestAvailable|requireAdministrator]
#                      [EXIT_CODE setup|launcher] [WAIT setup|tree]
#                      [WORKING_DIRECTORY launcher|extraction]
#                      signing, as qpack sign takes it (see qpack sign --help):
#                      [CERTIFICATE <pem>] [KEY <pem or pkcs11: URI>] [PKCS12 <pfx>]
#                      [PASSWORD_ENV <variable>] [PKCS11_MODULE <library>] [TIMESTAMP <url>...]
#                      [SIGN_COMMAND <template>] [DESCRIPTION <text>])
#
# The target is built by default; the folder's files (as found at configure time, and again when
# they change), the launcher, the icon, the picture and the signing files are its dependencies. The
# output's path is the target's QPACK_LAUNCHER_FILE property. qpack is QPACK, else the one that
# find_package(qpack) found (QPACK_EXECUTABLE), else the one on the PATH.
function(qpack_add_launcher target)
  cmake_parse_arguments(QPACK "X64"
    "FOLDER;LAUNCH;OUTPUT;LAUNCHER;LEVEL;QPACK;ICON;SPLASH;FILE_VERSION;PRODUCT_VERSION;EXECUTION_LEVEL;EXIT_CODE;WAIT;WORKING_DIRECTORY;CERTIFICATE;KEY;PKCS12;PASSWORD_ENV;PKCS11_MODULE;SIGN_COMMAND;DESCRIPTION"
    "DEPENDS;VERSION_INFO;TIMESTAMP" ${ARGN})
  if(NOT QPACK_FOLDER OR NOT QPACK_LAUNCH)
    message(FATAL_ERROR "qpack_add_launcher(${target}) needs FOLDER and LAUNCH")
  endif()
  if(NOT QPACK_OUTPUT)
    set(QPACK_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe)
  endif()
  if(NOT QPACK_QPACK AND QPACK_EXECUTABLE)
    set(QPACK_QPACK ${QPACK_EXECUTABLE})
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
  elseif(QPACK_X64)
    list(APPEND options --x64)
  endif()
  if(NOT "${QPACK_LEVEL}" STREQUAL "")
    list(APPEND options --level ${QPACK_LEVEL})
  endif()
  # Options with one value each, and the files among them that the launcher depends on.
  foreach(pair ICON:--icon SPLASH:--splash FILE_VERSION:--file-version PRODUCT_VERSION:--product-version
               EXECUTION_LEVEL:--execution-level EXIT_CODE:--exit-code WAIT:--wait WORKING_DIRECTORY:--working-directory CERTIFICATE:--certificate KEY:--key
               PKCS12:--pkcs12 PASSWORD_ENV:--password-env PKCS11_MODULE:--pkcs11-module
               SIGN_COMMAND:--sign-command DESCRIPTION:--description)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 argument)
    list(GET pair 1 option)
    if(DEFINED QPACK_${argument})
      list(APPEND options ${option} ${QPACK_${argument}})
      if(argument MATCHES "^(ICON|SPLASH|CERTIFICATE|PKCS12)$")
        list(APPEND depends ${QPACK_${argument}})
      endif()
    endif()
  endforeach()
  foreach(value IN LISTS QPACK_VERSION_INFO)
    list(APPEND options --version-info ${value})
  endforeach()
  foreach(value IN LISTS QPACK_TIMESTAMP)
    list(APPEND options --timestamp ${value})
  endforeach()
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
