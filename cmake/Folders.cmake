# Each folder of engine/ and game/ is a library that links only the folders below it. A folder
# sees the headers of its own folder and of those it links, and no others: its include path is a
# view of the source tree made for it (a link to the folder alone, under its layer's name), so an
# include the wrong way is a file not found, not a dependency nobody asked for.
#
#   vellicor_folder(engine core PACKAGES glm::glm)
#   vellicor_folder(engine render LINKS engine_tween engine_services)
#
# makes the library engine_<folder> of every .cpp in engine/<folder>/ (an INTERFACE library when
# the folder has no .cpp), including "engine/<folder>/..." through its view.
function(vellicor_folder layer folder)
  cmake_parse_arguments(ARG "" "" "LINKS;PACKAGES;PRIVATE_PACKAGES" ${ARGN})
  set(target ${layer}_${folder})
  set(source ${CMAKE_SOURCE_DIR}/${layer}/${folder})
  set(view ${CMAKE_BINARY_DIR}/folder-views/${target})
  file(MAKE_DIRECTORY ${view}/${layer})
  if(NOT EXISTS ${view}/${layer}/${folder})
    file(CREATE_LINK ${source} ${view}/${layer}/${folder} SYMBOLIC)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${source}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${view})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS} ${ARG_PACKAGES} PRIVATE ${ARG_PRIVATE_PACKAGES})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${view})
    target_link_libraries(${target} INTERFACE ${ARG_LINKS} ${ARG_PACKAGES})
  endif()
endfunction()
