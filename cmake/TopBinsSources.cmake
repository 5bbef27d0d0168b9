# The game's libraries, declared once for the desktop build (CMakeLists.txt) and the browser build
# (cmake/TopBinsWeb.cmake). Each build sets, before including this file:
#   TOPBINS_BACKEND     desktop or web: the folder of src/platform whose backends are compiled in (the
#                       HTTP transfers, audio device, ad-network thread, reachability, threads, store
#                       writer and URL opener; every other file of src/platform is the same in both)
#   TOPBINS_ASSETS_DIR  where the game reads assets/ at run time
# and links the libraries against its own packages afterwards:
#   topbins_platform  src/platform without the GL renderer, with the backends of TOPBINS_BACKEND
#   topbins_game      the game above the platform (match, shell, monetization, scenes, workshop, app/runner)
#   topbins_gl        the OpenGL ES renderer, for the builds that open a window
if(NOT TOPBINS_BACKEND MATCHES "^(desktop|web)$")
  message(FATAL_ERROR "TOPBINS_BACKEND must be desktop or web, not '${TOPBINS_BACKEND}'")
endif()

file(GLOB_RECURSE PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
# The renderer is a library of its own: headless runs, tests and benchmarks do without it. Of the two
# backend folders only this build's is compiled.
list(FILTER PLATFORM_SOURCES EXCLUDE REGEX "/src/platform/(gl|desktop|web)/")
file(GLOB_RECURSE PLATFORM_BACKEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/${TOPBINS_BACKEND}/*.cpp)
add_library(topbins_platform STATIC ${PLATFORM_SOURCES} ${PLATFORM_BACKEND_SOURCES})
target_include_directories(topbins_platform PUBLIC ${CMAKE_SOURCE_DIR}/src)

file(GLOB_RECURSE GAME_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/match/*.cpp ${CMAKE_SOURCE_DIR}/src/shell/*.cpp ${CMAKE_SOURCE_DIR}/src/monetization/*.cpp
  ${CMAKE_SOURCE_DIR}/src/scenes/*.cpp ${CMAKE_SOURCE_DIR}/src/app/runner/*.cpp ${CMAKE_SOURCE_DIR}/src/workshop/*.cpp)
add_library(topbins_game STATIC ${GAME_SOURCES})
target_link_libraries(topbins_game PUBLIC topbins_platform)
target_compile_definitions(topbins_game PUBLIC TOPBINS_ASSETS_DIR="${TOPBINS_ASSETS_DIR}")

file(GLOB_RECURSE GL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/gl/*.cpp)
add_library(topbins_gl STATIC ${GL_SOURCES})
target_link_libraries(topbins_gl PUBLIC topbins_game)

foreach(t topbins_platform topbins_game topbins_gl)
  target_link_libraries(${t} PRIVATE topbins_warnings)
endforeach()
