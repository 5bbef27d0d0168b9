# The browser build: the same game compiled to WebAssembly with WebGL 2, configured with emcmake in a build
# folder of its own (scripts/build-web.sh does all of it). Its libraries are the desktop's
# (cmake/TopBinsSources.cmake); only the backends differ: src/platform/web takes the place of
# src/platform/desktop (HTTP transfers, URL opener, store writer, ad-network thread...), and src/app/web's
# page drives the frame loop.
#
#   TOPBINS_WEB_DEPS    prefix of scripts/web-deps.sh (SDL2, SDL2_ttf, Bullet, SQLite, headers; the game mixes its
#                       own sound, so the prefix's SDL2_mixer is not linked)
#   TOPBINS_WEB_SOUNDS  folder of the sound clips a native build generated (tools/)
#   TOPBINS_WEB_ICONS   folder of the page's icons a native build drew (topbins_icon --web)
# Output: <build>/web/ with index.html, sw.js, manifest.webmanifest, the icons and
# topbins.<version>.js, .wasm and .data (cmake/TopBinsWebPage.cmake).

set(TOPBINS_WEB_DEPS "" CACHE PATH "Prefix of the web build's libraries (scripts/web-deps.sh)")
set(TOPBINS_WEB_SOUNDS "" CACHE PATH "Folder of the generated sound clips (a native build's <build>/sounds)")
if(NOT EXISTS "${TOPBINS_WEB_DEPS}/lib/cmake/TopBinsWebDeps.cmake")
  message(FATAL_ERROR "TOPBINS_WEB_DEPS must name the prefix scripts/web-deps.sh prints")
endif()
if(NOT EXISTS "${TOPBINS_WEB_SOUNDS}/whistle.wav")
  message(FATAL_ERROR "TOPBINS_WEB_SOUNDS must name a folder of the generated sounds (build topbins_sounds natively)")
endif()
set(TOPBINS_WEB_ICONS "" CACHE PATH "Folder of the page's icons (a native topbins_icon --web)")
if(NOT EXISTS "${TOPBINS_WEB_ICONS}/icon-512.png")
  message(FATAL_ERROR "TOPBINS_WEB_ICONS must name a folder of the page's icons (topbins_icon --web, built natively)")
endif()
include("${TOPBINS_WEB_DEPS}/lib/cmake/TopBinsWebDeps.cmake")

if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TOPBINS_WEB_OPT -O0 -g)
else()
  set(TOPBINS_WEB_OPT -O2)
endif()
# Exceptions are caught where the desktop catches them (settings, level data, JSON input).
set(TOPBINS_WEB_FLAGS ${TOPBINS_WEB_OPT} -fexceptions)
# A page for the browser's profiler: the wasm keeps its function names (bench/web/profile_page.py).
option(TOPBINS_WEB_PROFILING "Keep the wasm's function names for profiling" OFF)
if(TOPBINS_WEB_PROFILING)
  set(TOPBINS_WEB_LINK_EXTRA --profiling-funcs)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/TopBinsWarnings.cmake)
# The coroutine header comes from src/platform/web/include; the compiler notes that it maps onto
# std::experimental.
target_compile_options(topbins_warnings INTERFACE -Wno-deprecated-experimental-coroutine)

# The page's files are preloaded into the .data file, assets/ at /assets.
set(TOPBINS_BACKEND web)
set(TOPBINS_ASSETS_DIR /assets)
include(${CMAKE_CURRENT_LIST_DIR}/TopBinsSources.cmake)
target_include_directories(topbins_platform BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/src/platform/web/include)
target_compile_options(topbins_platform PUBLIC ${TOPBINS_WEB_FLAGS})
target_link_libraries(topbins_platform PUBLIC web::Bullet web::sqlite3 web::headers web::SDL2 web::SDL2_ttf)

set(TOPBINS_WEB_DIR ${CMAKE_BINARY_DIR}/web)
# The linker's output is staged; the page's folder gets its files under versioned names.
set(TOPBINS_WEB_STAGE ${CMAKE_BINARY_DIR}/page)
add_executable(topbins src/app/web/WebMain.cpp src/app/window/Window.cpp)
target_link_libraries(topbins PRIVATE topbins_warnings)
target_compile_definitions(topbins PRIVATE TOPBINS_SOUNDS_DIR="/sounds" TOPBINS_VERSION="${PROJECT_VERSION}")
target_link_libraries(topbins PRIVATE topbins_gl)
set_target_properties(topbins PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${TOPBINS_WEB_STAGE})
# Game assets without the publisher's sample content, and the generated sounds.
set(TOPBINS_WEB_FILES
  "${CMAKE_SOURCE_DIR}/assets/levels.json@/assets/levels.json"
  "${CMAKE_SOURCE_DIR}/assets/daily.json@/assets/daily.json"
  "${CMAKE_SOURCE_DIR}/assets/fonts@/assets/fonts"
  "${TOPBINS_WEB_SOUNDS}@/sounds")
set(_preload)
foreach(f ${TOPBINS_WEB_FILES})
  list(APPEND _preload "SHELL:--preload-file \"${f}\"")
endforeach()
target_link_options(topbins PRIVATE
  ${TOPBINS_WEB_FLAGS}
  ${TOPBINS_WEB_LINK_EXTRA}
  -sENVIRONMENT=web
  -sFETCH=1
  -lidbfs.js
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=[FS]
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  "SHELL:--post-js ${CMAKE_SOURCE_DIR}/src/app/web/webgl-post.js"
  ${_preload})
set_property(TARGET topbins APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/web/webgl-post.js
  ${CMAKE_SOURCE_DIR}/assets/levels.json ${CMAKE_SOURCE_DIR}/assets/daily.json
  ${CMAKE_SOURCE_DIR}/assets/fonts/DejaVuSans-Bold.ttf
  ${CMAKE_SOURCE_DIR}/assets/fonts/DejaVuSans.ttf ${TOPBINS_WEB_SOUNDS}/whistle.wav)
# The served folder, written again when the game is linked or a file of the page changes.
set(TOPBINS_WEB_PAGE_INPUTS ${CMAKE_SOURCE_DIR}/src/app/web/index.html ${CMAKE_SOURCE_DIR}/src/app/web/sw.js
  ${CMAKE_SOURCE_DIR}/src/app/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/cmake/TopBinsWebPage.cmake
  ${TOPBINS_WEB_ICONS}/icon-192.png ${TOPBINS_WEB_ICONS}/icon-512.png ${TOPBINS_WEB_ICONS}/icon-maskable-512.png
  ${TOPBINS_WEB_ICONS}/apple-touch-icon.png)
add_custom_command(OUTPUT ${TOPBINS_WEB_DIR}/version.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOPBINS_WEB_DIR}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${TOPBINS_WEB_STAGE} -DSOURCE=${CMAKE_SOURCE_DIR}/src/app/web
          -DICONS=${TOPBINS_WEB_ICONS} -DOUT=${TOPBINS_WEB_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/TopBinsWebPage.cmake
  DEPENDS topbins ${TOPBINS_WEB_PAGE_INPUTS}
  VERBATIM)
add_custom_target(topbins_page ALL DEPENDS ${TOPBINS_WEB_DIR}/version.txt)

# The headless runner for Node (topbins-node.js): the desktop's command line on the real file system, for
# comparing a scripted level's trace with the desktop build's. node --no-experimental-fetch topbins-node.js
set(TOPBINS_NODE_DIR ${CMAKE_BINARY_DIR}/node)
add_executable(topbins-node src/app/main.cpp src/app/web/NodeWindow.cpp)
target_link_libraries(topbins-node PRIVATE topbins_warnings)
target_compile_definitions(topbins-node PRIVATE TOPBINS_VERSION="${PROJECT_VERSION}")
target_link_libraries(topbins-node PRIVATE topbins_game)
set_target_properties(topbins-node PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${TOPBINS_NODE_DIR})
target_link_options(topbins-node PRIVATE
  ${TOPBINS_WEB_FLAGS}
  -sENVIRONMENT=node
  -sNODERAWFS=1
  -sFETCH=1
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/app/web/node-pre.js")
set_property(TARGET topbins-node APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/web/node-pre.js)
add_custom_command(TARGET topbins-node POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${TOPBINS_NODE_DIR}/assets
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${TOPBINS_WEB_SOUNDS} ${TOPBINS_NODE_DIR}/sounds
  VERBATIM)
