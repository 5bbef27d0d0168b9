# One set of warnings for every target of ours: the game and its libraries, the service, the tests,
# benchmarks, build-time tools and fuzz targets each link topbins_warnings privately, so the flags reach
# their own sources and no target that links them. Third-party headers are included as system headers
# and stay quiet. CI builds with TOPBINS_WERROR=ON (scripts/test.sh), where any warning fails the build.
option(TOPBINS_WERROR "Treat warnings in our code as errors" OFF)
add_library(topbins_warnings INTERFACE)
target_compile_options(topbins_warnings INTERFACE -Wall -Wextra $<$<BOOL:${TOPBINS_WERROR}>:-Werror>)
# GCC's sanitizer instrumentation makes its uninitialised-use analysis see false cases inside the standard
# library's inlined code (std::regex, std::function); the normal build keeps that check.
if(TOPBINS_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(topbins_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
