# Each library's own include scope. A library in src/FOLDER publishes only its own headers, still
# spelled "FOLDER/name.h": its include folder in the build tree holds one link, FOLDER, to the
# source folder. A file that includes another folder's header builds only in a target that links
# that folder's library (directly or through a public link), so the link lists say the truth;
# tests/check_layers.py checks the direction of the includes themselves.

# xdsltm_include_scope(TARGET): TARGET's headers are those of the current source folder.
function(xdsltm_include_scope target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(scope ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${scope})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${scope}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${scope})
endfunction()
