# site.cmake -- the web site's finishing step, once both modules are in it:
#   cmake -DSITE=DIR -DSOURCE=TREE -P web/site.cmake
# The icons the web app manifest names, made from dist/glorivant.png (with
# ImageMagick's convert, pixels kept sharp); the preview picture; the
# service worker, whose cache is named by the hash of every file it keeps,
# so that each build's files replace the last one's; the headers a host
# should send with the site, as a _headers file; and beside each file its
# gzip-compressed copy, for a server that sends those as they are. Last,
# the sizes of what a first visit loads.

foreach(var SITE SOURCE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "site.cmake needs -D${var}=...")
  endif()
endforeach()

find_program(CONVERT_PROGRAM NAMES magick convert)
set(icon ${SOURCE}/dist/glorivant.png)
if(CONVERT_PROGRAM)
  foreach(size 192 512)
    if(${icon} IS_NEWER_THAN ${SITE}/icon-${size}.png)
      execute_process(COMMAND ${CONVERT_PROGRAM} ${icon} -define png:exclude-chunks=date,time -filter point -resize ${size}x${size} ${SITE}/icon-${size}.png
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  # Maskable: the launcher may cut it to a circle, so the picture keeps to
  # the middle 80 %, on the icon's own black.
  if(${icon} IS_NEWER_THAN ${SITE}/icon-maskable-512.png)
    execute_process(COMMAND ${CONVERT_PROGRAM} ${icon} -define png:exclude-chunks=date,time -filter point -resize 408x408 -background black
                            -gravity center -extent 512x512 ${SITE}/icon-maskable-512.png
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
else()
  message(WARNING "no ImageMagick convert: the web app's icons are left out")
endif()
configure_file(${SOURCE}/docs/frame52.png ${SITE}/preview.png COPYONLY)

# The service worker keeps what a visit loads; its name changes with any
# of them.
set(kept index.html page.js page.css queue.js glorivant.js glorivant.wasm glorivant-simd.js glorivant-simd.wasm glorivant.png
    glorivant.webmanifest icon-192.png icon-512.png icon-maskable-512.png)
set(files "\"./\"")
set(hashes "")
foreach(name ${kept})
  if(EXISTS ${SITE}/${name})
    file(SHA256 ${SITE}/${name} hash)
    string(APPEND hashes ${hash})
    string(APPEND files ", \"${name}\"")
  endif()
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 version)
set(GLORIVANT_CACHE "${version}")
set(GLORIVANT_FILES "${files}")
configure_file(${SOURCE}/web/sw.js ${SITE}/sw.js @ONLY)

# The headers every file of the site should be sent with (the form of a
# _headers file, which several static hosts read; docs/web.md gives the
# same for nginx and Apache): a policy under which only the site's own
# files run, and WebAssembly compiles; any site may frame it. No name
# carries its content's hash, so each is revalidated at every load.
set(policy "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data:; connect-src 'self'; worker-src 'self'; frame-ancestors *; base-uri 'none'; form-action 'none'")
file(WRITE ${SITE}/_headers "/*
  Content-Security-Policy: ${policy}
  X-Content-Type-Options: nosniff
  Referrer-Policy: no-referrer
  Cross-Origin-Opener-Policy: same-origin
  Cache-Control: no-cache
")

# gzip -9 copies, made again where the file is newer (-n: no name or time
# in them, so the same file gives the same bytes).
file(GLOB served ${SITE}/*.html ${SITE}/*.css ${SITE}/*.js ${SITE}/*.wasm ${SITE}/*.webmanifest)
foreach(file ${served})
  if(${file} IS_NEWER_THAN ${file}.gz)
    execute_process(COMMAND gzip -9 -n -k -f ${file} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# What a first visit loads before its first frame: the page, its style and
# script, one module's script and its WebAssembly.
foreach(module glorivant glorivant-simd)
  set(plain 0)
  set(packed 0)
  foreach(name index.html page.css queue.js page.js ${module}.js ${module}.wasm)
    if(NOT EXISTS ${SITE}/${name})
      set(plain -1)
      break()
    endif()
    file(SIZE ${SITE}/${name} size)
    file(SIZE ${SITE}/${name}.gz gz)
    math(EXPR plain "${plain} + ${size}")
    math(EXPR packed "${packed} + ${gz}")
  endforeach()
  if(plain GREATER 0)
    message(STATUS "site: a first visit with ${module}.wasm loads ${plain} bytes, ${packed} gzipped")
  endif()
endforeach()
