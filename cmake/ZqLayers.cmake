# Once every folder has been read: moc is switched off for every target that does not link Qt,
# and the target graph is written to ${CMAKE_BINARY_DIR}/target-graph.json: for each target of
# ours, its folder, the targets it links (directly, public and private alike, also inside
# generator expressions), whether it runs moc, whether it is a test program, which Qt modules it
# links itself, the source files of the tree it compiles (with the targets whose objects it
# takes in) and the folders of the tree it puts on the include path. scripts/check-layers reads
# it to show the graph has no cycle, links, compiled files and include folders follow
# docs/layers.txt and Qt stays where it belongs.

function(_zq_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _zq_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_zq_json_list out)
  set(items "")
  foreach(item IN LISTS ARGN)
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

# Our targets that target t links, directly (public and private alike), aliases resolved, and
# whether it names a Qt module itself.
function(_zq_direct_links t out_ours out_qt)
  get_target_property(type ${t} TYPE)
  set(links "")
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    if(type STREQUAL "INTERFACE_LIBRARY" AND prop STREQUAL "LINK_LIBRARIES")
      continue()
    endif()
    get_target_property(libs ${t} ${prop})
    if(libs)
      foreach(lib IN LISTS libs)
        if(lib MATCHES "\\$<")
          # A generator expression ($<LINK_ONLY:x>, how a static library's private links reach
          # its users; $<BUILD_INTERFACE:x>; $<$<CONFIG:Debug>:x>): every name in it that is a
          # target counts as a link, whatever the condition, so no link hides behind one.
          string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${lib}")
          foreach(name IN LISTS names)
            if(TARGET ${name})
              list(APPEND links ${name})
            endif()
          endforeach()
        else()
          list(APPEND links ${lib})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(ours "")
  set(qt "")
  foreach(lib IN LISTS links)
    if(lib MATCHES "^Qt6?::")
      list(APPEND qt ${lib})
    elseif(TARGET ${lib})
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        set(lib ${aliased})
      endif()
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        list(APPEND ours ${lib})
      endif()
    endif()
  endforeach()
  set(${out_ours} ${ours} PARENT_SCOPE)
  set(${out_qt} ${qt} PARENT_SCOPE)
endfunction()

# Whether t links Qt, itself or through any of our targets it links.
function(_zq_links_qt t out)
  get_property(known GLOBAL PROPERTY _zq_qt_${t} SET)
  if(known)
    get_property(result GLOBAL PROPERTY _zq_qt_${t})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY _zq_qt_${t} FALSE)
  _zq_direct_links(${t} ours qt)
  set(result FALSE)
  if(qt)
    set(result TRUE)
  endif()
  foreach(lib IN LISTS ours)
    if(NOT result)
      _zq_links_qt(${lib} result)
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _zq_qt_${t} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(zq_finish_targets)
  _zq_collect_targets(${CMAKE_SOURCE_DIR} targets)
  # moc runs only for targets that use Qt: every target starts with AUTOMOC on (so a new Qt
  # folder needs nothing of its own), and here the others lose it.
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    _zq_links_qt(${t} uses_qt)
    if(NOT uses_qt)
      set_property(TARGET ${t} PROPERTY AUTOMOC OFF)
    endif()
  endforeach()
  zq_write_target_graph()
endfunction()

# The paths of the source tree among the given ones (a relative one taken from dir), relative to
# the top ("." for the top itself); paths in the build tree or outside the tree are left out.
function(_zq_tree_paths out dir)
  set(result "")
  foreach(path IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${dir}/${path}")
    endif()
    cmake_path(NORMAL_PATH path)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
    if(in_tree AND NOT in_build)
      file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${path})
      string(REGEX REPLACE "/$" "" path "${path}")
      if(path STREQUAL "")
        set(path ".")
      endif()
      list(APPEND result ${path})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(zq_write_target_graph)
  _zq_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(entries "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(src ${t} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${src})
    # A target may name the table entry it belongs to (the program's composition root).
    get_target_property(layer ${t} ZQ_LAYER)
    if(layer)
      set(folder ${layer})
    endif()
    _zq_direct_links(${t} ours qt)
    # A test program: it links GoogleTest or the benchmark library.
    get_target_property(libs ${t} LINK_LIBRARIES)
    set(test false)
    if(libs MATCHES "(^|;)(GTest|benchmark)::")
      set(test true)
    endif()
    get_target_property(moc ${t} AUTOMOC)
    if(NOT moc)
      set(moc false)
    else()
      set(moc true)
    endif()
    # The source files of the tree it compiles (generated ones in the build tree left out). A
    # generator expression counts with every path in it, whatever its condition, and
    # $<TARGET_OBJECTS:x> as compiling the sources of x.
    get_target_property(sources ${t} SOURCES)
    set(plain_sources "")
    set(objects "")
    if(sources)
      foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
          string(REGEX MATCHALL "TARGET_OBJECTS:[A-Za-z0-9_.+-]+" refs "${source}")
          foreach(ref IN LISTS refs)
            string(REPLACE "TARGET_OBJECTS:" "" ref "${ref}")
            list(APPEND objects ${ref})
          endforeach()
          string(REGEX REPLACE "TARGET_OBJECTS:[A-Za-z0-9_.+-]+" "" rest "${source}")
          string(REGEX MATCHALL "[^$<>:,;]+\\.[A-Za-z]+" paths "${rest}")
          list(APPEND plain_sources ${paths})
        else()
          list(APPEND plain_sources ${source})
        endif()
      endforeach()
    endif()
    _zq_tree_paths(tree_sources ${src} ${plain_sources})
    # The folders of the tree it puts on the include path, its own and those it hands on.
    set(include_dirs "")
    foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${t} ${prop})
      if(dirs)
        foreach(dir IN LISTS dirs)
          if(dir MATCHES "\\$<")
            string(REGEX MATCHALL "/[^$<>;,]*" found "${dir}")
            list(APPEND include_dirs ${found})
          else()
            list(APPEND include_dirs ${dir})
          endif()
        endforeach()
      endif()
    endforeach()
    _zq_tree_paths(tree_includes ${src} ${include_dirs})
    _zq_json_list(sources_json ${tree_sources})
    _zq_json_list(includes_json ${tree_includes})
    _zq_json_list(objects_json ${objects})
    _zq_json_list(ours_json ${ours})
    _zq_json_list(qt_json ${qt})
    list(
      APPEND
      entries
      "  \"${t}\": {\"folder\": \"${folder}\", \"type\": \"${type}\", \"automoc\": ${moc}, \"test\": ${test}, \"links\": ${ours_json}, \"qt\": ${qt_json}, \"sources\": ${sources_json}, \"objects\": ${objects_json}, \"includes\": ${includes_json}}"
    )
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE ${CMAKE_BINARY_DIR}/target-graph.json "{\n${body}\n}\n")
endfunction()

# Runs once the top folder and every folder it adds have been read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zq_finish_targets)

# The direction check runs in the test command: every include of the source tree and every link
# of the target graph against docs/layers.txt; and the checker's own cases on small made-up trees.
add_test(NAME layers_check
         COMMAND ${ZQ_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check-layers --root ${CMAKE_SOURCE_DIR}
                 --targets ${CMAKE_BINARY_DIR}/target-graph.json)
add_test(NAME layers_checker_tests COMMAND ${ZQ_PYTHON3}
                                           ${CMAKE_SOURCE_DIR}/scripts/tests/check_layers_test.py)
# Each folder README's "Sits on" and "Start reading" against the table and the files.
add_test(NAME readme_check COMMAND ${ZQ_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check-readmes --root
                                   ${CMAKE_SOURCE_DIR})
add_test(NAME readme_checker_tests COMMAND ${ZQ_PYTHON3}
                                           ${CMAKE_SOURCE_DIR}/scripts/tests/check_readmes_test.py)
# A machine without Qt configures the libraries below the widgets, with no Qt and no moc in them.
add_test(NAME layers_configure_without_qt
         COMMAND ${ZQ_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/tests/configure_without_qt_test.py
                 ${CMAKE_SOURCE_DIR})
set_tests_properties(layers_configure_without_qt PROPERTIES TIMEOUT 300)
# Every C and C++ file of the tree as the repository's .clang-format makes it, every CMake file as
# cmake-format and every Python file as black make them; the failure names the files and the
# command that mends them.
add_test(NAME format_check COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-format
                                   ${CMAKE_SOURCE_DIR})
