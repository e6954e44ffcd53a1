# Helpers of the plug-in half (platform/ and plugins/).
#
# Everything is compiled with hidden visibility: a plug-in module exports its
# entry point alone, and libcarbonlite.so exports what its headers mark CL_API.
#
# The run tree mirrors the host's installation:
#   vfroot/VarloFolian.app/Contents/Info.txt        the host's main bundle
#   vfroot/VarloFolian.app/Contents/MacOs/vfhost
#   vfroot/Addendix/<name>.adx/Contents/MacOs/<name>.so
#   vfroot/Addendix/<name>.adx/Contents/Resources/<name>.rsrc
#   vfroot/Addendix/<library>.so                    libraries loaded by path
#   vfroot/<folder>/<file>                          stand-ins of outside libraries

set(VF_ROOT ${CMAKE_BINARY_DIR}/vfroot)
set(VF_APP ${VF_ROOT}/VarloFolian.app)
set(VF_ADDENDIX ${VF_ROOT}/Addendix)
file(MAKE_DIRECTORY ${VF_APP}/Contents/MacOs ${VF_ADDENDIX})

function(_vf_hidden target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# vf_library(<name> [SHARED] SOURCES <files>... [DEPENDS <targets>...]):
# a static PIC library (or, with SHARED, lib<name>.so) whose public headers
# are the Headers/ folder beside the calling CMakeLists.txt.
function(vf_library name)
  cmake_parse_arguments(L "SHARED" "" "SOURCES;DEPENDS" ${ARGN})
  if(L_SHARED)
    add_library(${name} SHARED ${L_SOURCES})
  else()
    add_library(${name} STATIC ${L_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  _vf_hidden(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/Headers)
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
endfunction()

# vf_outside(<name> SOURCES <files>... DEST <run-tree folder> [OUTPUT <file name>]):
# a stand-in of a library outside the host and the plug-ins (their sources
# in platform/vfhost/Outside/<name>/), loaded by path where its user looks
# for it: vfroot/<DEST>/<OUTPUT>, by default <name>.so. Not a plug-in: it
# exports what it defines (default visibility), with no version script.
function(vf_outside name)
  cmake_parse_arguments(O "" "DEST;OUTPUT" "SOURCES" ${ARGN})
  if(NOT O_DEST OR NOT O_SOURCES)
    message(FATAL_ERROR "vf_outside(${name}): SOURCES and DEST are required")
  endif()
  if(NOT O_OUTPUT)
    set(O_OUTPUT ${name}.so)
  endif()
  add_library(${name} MODULE ${O_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET default C_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF
    PREFIX "" SUFFIX "" OUTPUT_NAME ${O_OUTPUT}
    LIBRARY_OUTPUT_DIRECTORY ${VF_ROOT}/${O_DEST})
endfunction()

# vf_tool(<name> SOURCES <files>... [DEPENDS <targets>...]): a program run
# at build time (the resource compiler and table generators).
function(vf_tool name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  _vf_hidden(${name})
  target_link_libraries(${name} PRIVATE ${T_DEPENDS})
endfunction()

# vf_resources(<target> OUTPUT <file.rsrc> SOURCES <file.rtxt>...): compiles
# resource sources with resc; ${BIN}/ in a source names the build tree.
function(vf_resources target)
  cmake_parse_arguments(R "" "OUTPUT" "SOURCES;DEPENDS" ${ARGN})
  set(srcs "")
  foreach(s IN LISTS R_SOURCES)
    get_filename_component(a ${s} ABSOLUTE)
    list(APPEND srcs ${a})
  endforeach()
  get_filename_component(dir ${R_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${R_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND resc --bin ${CMAKE_BINARY_DIR} --depfile ${CMAKE_CURRENT_BINARY_DIR}/${target}.d -o ${R_OUTPUT} ${srcs}
    DEPENDS resc ${srcs} ${R_DEPENDS}
    DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/${target}.d
    COMMENT "Compiling resources ${R_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${R_OUTPUT})
endfunction()

# vf_plugin(<name> CORE <lib> GLUE glue78|glue181|glue186 RESOURCES <.rtxt>...):
# the plug-in bundle Addendix/<name>.adx with its module and resource file.
# The module exports ADActivateCallback alone.
function(vf_plugin name)
  cmake_parse_arguments(P "" "CORE;GLUE" "RESOURCES" ${ARGN})
  set(bundle ${VF_ADDENDIX}/${name}.adx/Contents)
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_module.cpp)
  # Written only when the text changes, so that a configure run leaves the
  # modules' timestamps (and a no-change rebuild) alone.
  file(CONFIGURE OUTPUT ${stub} CONTENT "// The module is made of its core, its glue and carbonlite.\n")
  set(vers ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(CONFIGURE OUTPUT ${vers} CONTENT "{\n  global: ADActivateCallback;\n  local: *;\n};\n")
  add_library(${name} MODULE ${stub})
  _vf_hidden(${name})
  target_link_libraries(${name} PRIVATE ${P_CORE} ${P_GLUE} carbonlite)
  target_link_options(${name} PRIVATE
    LINKER:--undefined=ADActivateCallback LINKER:--version-script=${vers})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/MacOs LINK_DEPENDS ${vers})
  if(P_RESOURCES)
    vf_resources(${name}_rsrc OUTPUT ${bundle}/Resources/${name}.rsrc SOURCES ${P_RESOURCES})
    add_dependencies(${name} ${name}_rsrc)
  endif()
endfunction()

# vf_tests(<name> SOURCES <files>... [DEPENDS <targets>...]): one GoogleTest
# program; every test runs in a process of its own (carbonlite and the host
# are process-wide state).
function(vf_tests name)
  if(NOT RM_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  _vf_hidden(${name})
  target_link_libraries(${name} PRIVATE ${T_DEPENDS} GTest::gtest GTest::gtest_main)
  # VfRunTree (platform/vfhost/tests): the run tree is listed before the
  # tests and must be as listed after them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 60 ENVIRONMENT "GTEST_DEATH_TEST_STYLE=threadsafe" FIXTURES_REQUIRED VfRunTree)
endfunction()
