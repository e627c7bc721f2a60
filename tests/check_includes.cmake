# Arrows point down: each part of the tool includes only from itself and the parts it may use.
#   cmake -DSOURCE_DIR=DIR -P check_includes.cmake
cmake_minimum_required(VERSION 3.20)

# The parts, each with the pattern of its files' paths. `driver` is our declarations of the driver's
# operations (driver/ftd2xx.h); the tool reaches the driver only through them, because the library
# behind them is chosen when it is linked (ours, or the vendor's on Windows). driver/common is what
# the tool and the libraries share (the rule that makes a device's strings printable), built into
# each of them; it is no library behind the declarations.
set(parts app device dmx console driver driver/common driver/linux driver/virtual)
set(files_of_app "^app/")
set(files_of_device "^device/")
set(files_of_dmx "^dmx/")
set(files_of_console "^console/")
set(files_of_driver "^driver/[^/]+$")
set(files_of_driver/common "^driver/common/")
set(files_of_driver/linux "^driver/linux/")
set(files_of_driver/virtual "^driver/virtual/")

# What each part may include besides itself. The driver libraries share only driver/common, which
# knows nothing but the declarations, and never include each other.
set(uses_app device dmx console driver driver/common)
set(uses_device console driver driver/common)
set(uses_dmx console driver driver/common)
set(uses_console "")
set(uses_driver "")
set(uses_driver/common driver)
set(uses_driver/linux driver driver/common)
set(uses_driver/virtual driver driver/common)

# The part that a path relative to SOURCE_DIR belongs to, or "" for a path outside them all.
function(part_of path result)
  set(found "")
  foreach(part ${parts})
    if(path MATCHES "${files_of_${part}}")
      set(found ${part})
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# The file an include names, relative to SOURCE_DIR, looked for where the compiler looks first: beside
# the including file, then from the top of the tree.
function(included_path source include result)
  get_filename_component(folder ${source} DIRECTORY)
  if(EXISTS ${folder}/${include})
    cmake_path(ABSOLUTE_PATH include BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE absolute)
    file(RELATIVE_PATH include ${SOURCE_DIR} ${absolute})
  endif()
  set(${result} "${include}" PARENT_SCOPE)
endfunction()

set(against "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/app/* ${SOURCE_DIR}/device/* ${SOURCE_DIR}/dmx/* ${SOURCE_DIR}/console/* ${SOURCE_DIR}/driver/*)
list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
foreach(source ${sources})
  part_of(${source} part)
  if(NOT part)
    list(APPEND against "${source}: in no part of the tool")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(include ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" named "${include}")
    included_path(${SOURCE_DIR}/${source} ${named} path)
    part_of(${path} included)
    if(NOT included STREQUAL part AND NOT (included AND included IN_LIST uses_${part}))
      list(APPEND against "${source}: ${include}")
    endif()
  endforeach()
endforeach()

if(against)
  list(JOIN against "\n  " listed)
  message(FATAL_ERROR "includes against the arrows:\n  ${listed}")
endif()
