# The packages of qpack, made with cpack (scripts/package.sh): natively a Debian package, from the
# Windows build a zip, each holding what cmake --install puts in place (qpack, the launchers, the
# CMake function and package configuration), its programs stripped, named with the project's
# version.
set(CPACK_PACKAGE_NAME qpack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorbel Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Windows setup launcher maker")
set(CPACK_PACKAGE_DESCRIPTION "qpack packs a folder into a small Windows setup launcher, which
carries the files compressed (LZMA or Zstandard) inside itself,
unpacks them into a fresh temporary folder, starts the setup program
and removes the files once it has ended. qpack also brands a launcher
with the release's icon, splash picture and version strings, signs it
with Authenticode, and lists, verifies and extracts one. The
launchers, i686 and x86_64, each also with the Zstandard decoder,
come with it, and a CMake function for projects that make their
launcher at build time.")
set(CPACK_PACKAGE_CONTACT "Quorbel Software <setup@quorbel.example>")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "osslsigncode")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libengine-pkcs11-openssl, wine64")
endif()
include(CPack)
