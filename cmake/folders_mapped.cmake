# The folders of a build kept out of what it compiles, as Debian's own build flags keep them: debug
# information and __FILE__ name the source tree "." and the build tree "build", so that the same
# sources give the same bytes, build ids included, whichever folders they are built in. The build
# tree's mapping comes last, so that it wins for a build tree inside the source tree.
function(dmxtest_map_folders source_dir)
  get_filename_component(source_dir ${source_dir} ABSOLUTE)
  add_compile_options(-ffile-prefix-map=${source_dir}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endfunction()
