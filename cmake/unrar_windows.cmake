# The Windows build's UnRAR library, cross-built from its own sources by
# scripts/build-windows-deps with the same definitions as the wrapper unit below and its
# class File already renamed to UnrarFile while compiling (no copy to rename here).
set_source_files_properties(${unrar_unit} PROPERTIES
  COMPILE_DEFINITIONS "RARDLL;RAR_SMP;File=UnrarFile"
  INCLUDE_DIRECTORIES ${LUMIVANE_WINDOWS_DEPS}/include/unrar
  # The library's headers are not ours to warn about.
  COMPILE_OPTIONS "-Wno-all;-Wno-extra;-w")
find_library(UNRAR_STATIC NAMES libunrar.a REQUIRED)
# The library reads the system's power settings and the registry.
target_link_libraries(lumivane_core PUBLIC ${UNRAR_STATIC} Threads::Threads powrprof advapi32 shell32 shlwapi ole32 oleaut32 wbemuuid)
