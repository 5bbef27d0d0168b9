# Writes the served web page (cmake -P, after the game is linked):
#   -DSTAGE=<folder of the linked topbins.js, .wasm, .data>  -DSOURCE=<src/app/web>  -DICONS=<web icons>
#   -DOUT=<the page's folder>
# The script, WebAssembly and data go out as topbins.<version>.<ext>, the version being the start of the
# SHA-256 of everything the page is made of, so that a browser may keep them for good; index.html and
# sw.js (always asked again) carry the version and the service worker's file list. Files of an older
# build are removed from OUT.
foreach(v STAGE SOURCE ICONS OUT)
  if(NOT IS_DIRECTORY "${${v}}")
    message(FATAL_ERROR "TopBinsWebPage: ${v} is not a folder: '${${v}}'")
  endif()
endforeach()

set(_parts)
set(_inputs)
foreach(ext js wasm data)
  list(APPEND _inputs "${STAGE}/topbins.${ext}")
endforeach()
set(_icons icon-192.png icon-512.png icon-maskable-512.png apple-touch-icon.png)
foreach(f ${_icons})
  list(APPEND _inputs "${ICONS}/${f}")
endforeach()
list(APPEND _inputs "${SOURCE}/index.html" "${SOURCE}/sw.js" "${SOURCE}/manifest.webmanifest")
foreach(f ${_inputs})
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "TopBinsWebPage: ${f} is missing")
  endif()
  file(SHA256 "${f}" _h)
  string(APPEND _parts "${_h}")
endforeach()
string(SHA256 _all "${_parts}")
string(SUBSTRING "${_all}" 0 12 TOPBINS_PAGE_VERSION)

# An older build's versioned files go; this build's are written once.
file(GLOB _old "${OUT}/topbins.*.js" "${OUT}/topbins.*.wasm" "${OUT}/topbins.*.data" "${OUT}/topbins.js"
     "${OUT}/topbins.wasm" "${OUT}/topbins.data")
foreach(ext js wasm data)
  list(REMOVE_ITEM _old "${OUT}/topbins.${TOPBINS_PAGE_VERSION}.${ext}")
endforeach()
if(_old)
  file(REMOVE ${_old})
endif()
foreach(ext js wasm data)
  file(COPY_FILE "${STAGE}/topbins.${ext}" "${OUT}/topbins.${TOPBINS_PAGE_VERSION}.${ext}" ONLY_IF_DIFFERENT)
endforeach()
foreach(f ${_icons})
  file(COPY_FILE "${ICONS}/${f}" "${OUT}/${f}" ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE "${SOURCE}/manifest.webmanifest" "${OUT}/manifest.webmanifest" ONLY_IF_DIFFERENT)

# What the service worker keeps: the page (as ./, the address it is opened at), its files and icons.
set(TOPBINS_PAGE_FILES "\"./\"")
foreach(ext js wasm data)
  string(APPEND TOPBINS_PAGE_FILES ", \"topbins.${TOPBINS_PAGE_VERSION}.${ext}\"")
endforeach()
string(APPEND TOPBINS_PAGE_FILES ", \"manifest.webmanifest\"")
foreach(f ${_icons})
  string(APPEND TOPBINS_PAGE_FILES ", \"${f}\"")
endforeach()
configure_file("${SOURCE}/index.html" "${OUT}/index.html" @ONLY)
configure_file("${SOURCE}/sw.js" "${OUT}/sw.js" @ONLY)
file(WRITE "${OUT}/version.txt" "${TOPBINS_PAGE_VERSION}\n")
message(STATUS "web page ${TOPBINS_PAGE_VERSION} in ${OUT}")
