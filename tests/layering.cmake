# The layering of the source, checked: a file of a layer includes only from its own layer and the layers
# below it. CTest runs it as
#
#   cmake -DSOURCE_DIR=<source tree> -P tests/layering.cmake
#
# and it fails naming every include that goes up. tests/, tools/, bench/ and fuzz/ stand outside the
# layers and may include from any of them.
#
# The layers, lowest first: platform < toolkit < surface < viewer < shell. The program's three folders
# are ordered as the code uses them: the viewer draws on the surface (pixel format, error box, wheel hook)
# and the shell starts the viewer's form; neither the surface nor the viewer knows the shell. The
# built-in pictures (assets) include nothing of ours and are used by the viewer and the shell.
#
# The X server and GLX are reached only through the platform's X11 files: an include of X11's or GLX's
# headers (X11/..., X11/Xft/..., GL/glx...) anywhere else fails the check too, though they are system
# headers. Plain GL (GL/gl.h, GL/glu.h) is free to use for drawing.

cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P layering.cmake")
endif()

set(layers platform toolkit surface viewer shell assets)
# Each layer, and the folders its files may include from (its own among them).
set(allowed_platform platform)
set(allowed_toolkit toolkit platform)
set(allowed_surface surface toolkit platform)
set(allowed_viewer viewer surface toolkit platform assets)
set(allowed_shell shell viewer surface toolkit platform assets)
set(allowed_assets assets)

# The known upward includes, each "<file>|<included file>|<why>". An entry that no longer matches an
# include fails the check too, so the list stays true.
set(exceptions
  "surface/GLinicializace.cpp|viewer/Form1.h|the wheel hook hands each wheel message of the drawing area to Form1::scroll_move"
  "surface/GLinicializace.cpp|viewer/settings.h|the fatal error box is titled with the program's application title")

# Every folder at the top of the tree: an include that starts with one of them names a file of ours.
file(GLOB top_entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(project_folders "")
foreach(entry IN LISTS top_entries)
  if(IS_DIRECTORY ${SOURCE_DIR}/${entry} AND NOT entry MATCHES "^\\.")
    list(APPEND project_folders ${entry})
  endif()
endforeach()

set(problems "")
set(used_exceptions "")
set(files_read 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.c
       ${SOURCE_DIR}/${layer}/*.cc ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR files_read "${files_read} + 1")
    get_filename_component(own_folder ${SOURCE_DIR}/${source} DIRECTORY)
    file(STRINGS ${SOURCE_DIR}/${source} includes ENCODING UTF-8 REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" name "${line}")
      # A quoted name is looked for beside the including file first, then from the top of the tree.
      if(line MATCHES "\"" AND EXISTS ${own_folder}/${name})
        file(RELATIVE_PATH included ${SOURCE_DIR} ${own_folder}/${name})
      else()
        set(included ${name})
      endif()
      if(included MATCHES "^X11/" OR included MATCHES "^GL/glx")
        if(NOT source MATCHES "^platform/x11_")
          string(APPEND problems "  ${source} includes <${included}>: X11 and GLX are reached only through platform/x11_*\n")
        endif()
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" folder "${included}")
      if(NOT included MATCHES "/" OR NOT folder IN_LIST project_folders)
        continue()  # a system or library header
      endif()
      if(folder IN_LIST allowed_${layer})
        continue()
      endif()
      set(excused FALSE)
      foreach(exception IN LISTS exceptions)
        string(REPLACE "|" ";" parts "${exception}")
        list(GET parts 0 from)
        list(GET parts 1 to)
        if(from STREQUAL source AND to STREQUAL included)
          set(excused TRUE)
          list(APPEND used_exceptions "${exception}")
        endif()
      endforeach()
      if(NOT excused)
        list(JOIN allowed_${layer} ", " may)
        string(APPEND problems "  ${source} includes ${included}: ${layer}/ may include only from ${may}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(exception IN LISTS exceptions)
  if(NOT exception IN_LIST used_exceptions)
    string(REPLACE "|" ";" parts "${exception}")
    list(GET parts 0 from)
    list(GET parts 1 to)
    string(APPEND problems "  the known exception ${from} -> ${to} no longer occurs: take it off the list\n")
  endif()
endforeach()

if(files_read EQUAL 0)
  message(FATAL_ERROR "no source files found below ${SOURCE_DIR}")
endif()
if(problems)
  message(FATAL_ERROR "Includes out of their place:\n${problems}")
endif()
list(JOIN layers ", " names)
message(STATUS "${files_read} files of ${names} include only from their own layer or below, and X11/GLX only in platform/x11_*")
