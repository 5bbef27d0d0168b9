# IMPORTED targets for the web build's libraries, built with emscripten by scripts/web-deps.sh into the
# prefix this file is installed in (<prefix>/lib/cmake/). A project configured with emcmake include()s it:
#   web::SDL2 web::SDL2_ttf web::SDL2_mixer web::Bullet web::sqlite3 web::headers
# Each target (visible to the whole project) carries its include folders (as system headers) and the link
# flags it needs, so the web build never puts the desktop's /usr/include on its path.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "TopBinsWebDeps.cmake holds WebAssembly libraries: configure the project with emcmake")
endif()
if(TARGET web::headers)
  return()
endif()

get_filename_component(TOPBINS_WEB_DEPS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(_web_inc "${TOPBINS_WEB_DEPS_PREFIX}/include")
set(_web_lib "${TOPBINS_WEB_DEPS_PREFIX}/lib")

function(_web_static_library name file)
  if(NOT EXISTS "${_web_lib}/${file}")
    message(FATAL_ERROR "${_web_lib}/${file} is missing: run scripts/web-deps.sh again")
  endif()
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${_web_lib}/${file}")
endfunction()

# Header-only libraries: nlohmann-json, GLM, stb, CLI11 and fmt (used header-only).
add_library(web::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(web::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_web_inc}")

# SDL2 without threads. Its GL ES 3 contexts are WebGL 2 contexts, which the linker must enable, and its
# audio and main loop call two functions of the toolchain's JavaScript library that are only kept when
# asked for (their names start with "$", which a link script cannot carry, hence the list in a file). A
# project that sets DEFAULT_LIBRARY_FUNCS_TO_INCLUDE itself must list these two as well.
_web_static_library(web::SDL2 libSDL2.a)
set_target_properties(web::SDL2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_web_inc};${_web_inc}/SDL2"
  INTERFACE_LINK_OPTIONS "-sMIN_WEBGL_VERSION=2;-sMAX_WEBGL_VERSION=2;\
-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/TopBinsWebDeps-sdl2-functions.txt")

_web_static_library(web::freetype libfreetype.a)
set_target_properties(web::freetype PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_web_inc}/freetype2")

_web_static_library(web::SDL2_ttf libSDL2_ttf.a)
set_target_properties(web::SDL2_ttf PROPERTIES INTERFACE_LINK_LIBRARIES "web::SDL2;web::freetype")

# WAV only. The game mixes its own sound: only the libraries' check (scripts/web-deps-check) links it.
_web_static_library(web::SDL2_mixer libSDL2_mixer.a)
set_target_properties(web::SDL2_mixer PROPERTIES INTERFACE_LINK_LIBRARIES "web::SDL2")

# Single precision, as the desktop's Debian Bullet; the three libraries in link order.
add_library(web::Bullet INTERFACE IMPORTED GLOBAL)
foreach(_part BulletDynamics BulletCollision LinearMath)
  if(NOT EXISTS "${_web_lib}/lib${_part}.a")
    message(FATAL_ERROR "${_web_lib}/lib${_part}.a is missing: run scripts/web-deps.sh again")
  endif()
endforeach()
set_target_properties(web::Bullet PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_web_inc}/bullet"
  INTERFACE_LINK_LIBRARIES
    "${_web_lib}/libBulletDynamics.a;${_web_lib}/libBulletCollision.a;${_web_lib}/libLinearMath.a")

# One thread, no extension loading.
_web_static_library(web::sqlite3 libsqlite3.a)
set_target_properties(web::sqlite3 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_web_inc}")

unset(_web_inc)
unset(_web_lib)
