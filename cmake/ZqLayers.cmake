# Once every folder has been read: moc is switched off for every target that does not link Qt,
# and the target graph is written to ${CMAKE_BINARY_DIR}/target-graph.json: for each target of ours, its folder, the targets it links (directly, public and
# private alike), whether it runs moc, whether it is a test program and which Qt modules it links itself. scripts/check-layers
# reads it to show the graph has no cycle, links follow docs/layers.txt and Qt stays where it
# belongs.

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
        # $<LINK_ONLY:x> is how a static library's private links reach its users.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        if(NOT lib MATCHES "^\\$<")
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
    _zq_json_list(ours_json ${ours})
    _zq_json_list(qt_json ${qt})
    list(APPEND entries "  \"${t}\": {\"folder\": \"${folder}\", \"type\": \"${type}\", \"automoc\": ${moc}, \"test\": ${test}, \"links\": ${ours_json}, \"qt\": ${qt_json}}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE ${CMAKE_BINARY_DIR}/target-graph.json "{\n${body}\n}\n")
endfunction()

# Runs once the top folder and every folder it adds have been read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zq_finish_targets)

# The direction check runs in the test command: every include of the source tree and every link
# of the target graph against docs/layers.txt; and the checker's own cases on small made-up trees.
add_test(NAME layers_check
         COMMAND ${ZQ_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check-layers
                 --root ${CMAKE_SOURCE_DIR} --targets ${CMAKE_BINARY_DIR}/target-graph.json)
add_test(NAME layers_checker_tests
         COMMAND ${ZQ_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/tests/check_layers_test.py)
# A machine without Qt configures the libraries below the widgets, with no Qt and no moc in them.
add_test(NAME layers_configure_without_qt
         COMMAND ${ZQ_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/tests/configure_without_qt_test.py
                 ${CMAKE_SOURCE_DIR})
set_tests_properties(layers_configure_without_qt PROPERTIES TIMEOUT 300)
# Every C and C++ file of the tree as the repository's .clang-format makes it; the failure names
# the files and the command that mends them.
add_test(NAME format_check COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-format ${CMAKE_SOURCE_DIR})
