# Every include points down. The game's folders are layered, lowest first:
#   platform < shell < match < monetization < workshop < scenes < app
# and a file includes only its own folder and the folders below it (an interface that lower code calls lives
# below its callers, as platform/ads/AdService.h does for the ad controller). The publisher service stands
# apart: it includes none of the game's folders, and none of them include publisher/.
# Run with -DSRC=<the source tree's src folder>.
set(layers platform shell match monetization workshop scenes app)
set(all_folders ${layers} publisher)
list(JOIN all_folders "|" folder_alternatives)

set(found "")
foreach(folder IN LISTS all_folders)
  file(GLOB_RECURSE sources ${SRC}/${folder}/*.h ${SRC}/${folder}/*.hpp ${SRC}/${folder}/*.cpp)
  list(LENGTH sources count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no sources found under ${SRC}/${folder}")
  endif()
  list(FIND layers ${folder} rank)
  foreach(f IN LISTS sources)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${folder_alternatives})/")
    foreach(l IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([a-z]+)/.*" "\\1" target "${l}")
      if(target STREQUAL folder)
        continue()
      endif()
      list(FIND layers ${target} target_rank)
      # The publisher and the game never include each other; within the game, only downwards.
      if(rank EQUAL -1 OR target_rank EQUAL -1 OR target_rank GREATER rank)
        file(RELATIVE_PATH rel ${SRC} ${f})
        string(STRIP "${l}" l)
        string(APPEND found "\n  ${rel} (${folder}) includes ${target}/: ${l}")
      endif()
    endforeach()
  endforeach()
  list(APPEND counts "${folder} ${count}")
endforeach()

list(JOIN layers " < " order)
if(found)
  message(FATAL_ERROR "includes that run against the layers ${order} (publisher apart):${found}")
endif()
list(JOIN counts ", " summary)
message(STATUS "every include points down (files: ${summary})")
