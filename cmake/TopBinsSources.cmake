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
list(FILTER PLATFORM_SOURCES EXCLUDE REGEX "/src/platform/core/FloatFunctions.cpp$")
file(GLOB_RECURSE PLATFORM_BACKEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/${TOPBINS_BACKEND}/*.cpp)
add_library(topbins_platform STATIC ${PLATFORM_SOURCES} ${PLATFORM_BACKEND_SOURCES})
target_include_directories(topbins_platform PUBLIC ${CMAKE_SOURCE_DIR}/src)

# Both builds compute the simulation to the same bit: no fused multiply-add, and the elementary functions
# of src/platform/core/FloatFunctions.cpp in every program that links the game, in place of the C
# library's (their objects go on each program's link line, so the physics library's calls bind to them
# too), never folded or swapped by the compiler for its own.
set(TOPBINS_FLOAT_FUNCTIONS sinf cosf sincosf tanf atanf atan2f asinf acosf expf powf hypotf)
add_library(topbins_float_functions OBJECT ${CMAKE_SOURCE_DIR}/src/platform/core/FloatFunctions.cpp)
set(TOPBINS_FLOAT_FLAGS -ffp-contract=off)
foreach(f ${TOPBINS_FLOAT_FUNCTIONS})
  list(APPEND TOPBINS_FLOAT_FLAGS -fno-builtin-${f})
endforeach()
target_compile_options(topbins_float_functions PRIVATE ${TOPBINS_FLOAT_FLAGS})
target_compile_options(topbins_platform PUBLIC ${TOPBINS_FLOAT_FLAGS})
target_link_libraries(topbins_platform INTERFACE $<TARGET_OBJECTS:topbins_float_functions>)

file(GLOB_RECURSE GAME_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/match/*.cpp ${CMAKE_SOURCE_DIR}/src/shell/*.cpp ${CMAKE_SOURCE_DIR}/src/monetization/*.cpp
  ${CMAKE_SOURCE_DIR}/src/scenes/*.cpp ${CMAKE_SOURCE_DIR}/src/app/runner/*.cpp ${CMAKE_SOURCE_DIR}/src/workshop/*.cpp)
add_library(topbins_game STATIC ${GAME_SOURCES})
target_link_libraries(topbins_game PUBLIC topbins_platform)
target_compile_definitions(topbins_game PUBLIC TOPBINS_ASSETS_DIR="${TOPBINS_ASSETS_DIR}")

file(GLOB_RECURSE GL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/gl/*.cpp)
add_library(topbins_gl STATIC ${GL_SOURCES})
target_link_libraries(topbins_gl PUBLIC topbins_game)

foreach(t topbins_float_functions topbins_platform topbins_game topbins_gl)
  target_link_libraries(${t} PRIVATE topbins_warnings)
endforeach()
