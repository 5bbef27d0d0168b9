# Every dependency points down: the engine layer, the match and the shell never include the monetization
# code above them (they reach the ad controller through platform/ads/AdService.h).
file(GLOB_RECURSE sources
  ${SRC}/platform/*.h ${SRC}/platform/*.cpp
  ${SRC}/match/*.h ${SRC}/match/*.cpp
  ${SRC}/shell/*.h ${SRC}/shell/*.cpp)
set(found "")
foreach(f IN LISTS sources)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]monetization/")
  foreach(l IN LISTS lines)
    file(RELATIVE_PATH rel ${SRC} ${f})
    string(APPEND found "\n  ${rel}: ${l}")
  endforeach()
endforeach()
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SRC}")
endif()
if(found)
  message(FATAL_ERROR "lower layers include monetization/:${found}")
endif()
message(STATUS "${count} files of platform, match and shell include nothing of monetization")
