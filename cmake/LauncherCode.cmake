# The launcher's own code is kept small: no exceptions, RTTI or unwind tables (it throws nothing and
# asks no types), no thread-safe statics (it keeps no function-local static that its unpacking
# threads could start at once), sized for space, every function and object in a section of its own
# so that the linker drops what nothing reaches. Its liblzma is a build of the LZMA1 decoder alone
# (scripts/build-liblzma.sh makes it), without the encoders and other filters the full library
# carries, and for speed, since decoding is what the launcher's time goes to. The Zstandard
# launcher adds libzstd's decoder alone (scripts/build-libzstd.sh), built for speed too.
set(LAUNCHER_COMPILE_OPTIONS
    -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
    -ffunction-sections -fdata-sections)

# Compiles `target` as launcher code.
function(launcher_code target)
  target_compile_options(${target} PRIVATE ${LAUNCHER_COMPILE_OPTIONS})
endfunction()

if(WIN32)
  set(launcher_lzma_root ${PROJECT_SOURCE_DIR}/build/deps/${MINGW_TRIPLE}-decoder)
  add_library(launcher_lzma STATIC IMPORTED GLOBAL)
  set_target_properties(launcher_lzma PROPERTIES
    IMPORTED_LOCATION ${launcher_lzma_root}/lib/liblzma.a
    INTERFACE_INCLUDE_DIRECTORIES ${launcher_lzma_root}/include
    INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)
  add_library(launcher_zstd STATIC IMPORTED GLOBAL)
  set_target_properties(launcher_zstd PROPERTIES
    IMPORTED_LOCATION ${launcher_lzma_root}/lib/libzstd.a
    INTERFACE_INCLUDE_DIRECTORIES ${launcher_lzma_root}/include)
endif()
