# The Windows platform layer, the Windows program and their tests, cross-built with
# mingw-w64 and run under wine64. Included by this folder's CMakeLists.txt in the
# Windows build only: the Linux build never compiles these units.

# Assertions name their source file relative to the build folder's sibling, as
# "../SDL/Vector/Vector.cpp", never the machine's own path.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=../)

# The platform layer for its tests, on what it stands on from the front end (the
# containers and the helpers shared with the Linux layer) without SDL: the tests are
# console programs with a main of their own.
add_library(lumivane_windows_base STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlatformCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vector/Vector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Map/MapArray.cpp)
target_include_directories(lumivane_windows_base PUBLIC ${CMAKE_CURRENT_LIST_DIR})
lumivane_warnings(lumivane_windows_base)

add_library(lumivane_windows_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/CYGWINPlatform.cpp)
target_link_libraries(lumivane_windows_platform PUBLIC lumivane_windows_base shell32)
lumivane_warnings(lumivane_windows_platform)

# The program: the same core and front end as the Linux program, this platform layer and
# main, entered through SDL's Windows start-up code (a GUI program).
if(TARGET lumivane_sdl)
  add_executable(lumivane WIN32 ${CMAKE_CURRENT_LIST_DIR}/WindowsMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CYGWINPlatform.cpp)
  target_link_libraries(lumivane PRIVATE lumivane_sdl shell32)
  lumivane_warnings(lumivane)
endif()

if(LUMIVANE_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/SDL/windows ${CMAKE_BINARY_DIR}/tests/SDL/windows)
endif()
