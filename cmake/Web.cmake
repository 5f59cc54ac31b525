# The browser build (emscripten): the same targets the native build finds, made from what
# scripts/web-deps built. Header-only Debian packages come through a folder of links to just
# their headers, never /usr/include itself (it would mix glibc's headers into the wasm sysroot).

if(NOT VELLICOR_WEB_DEPS)
  if(DEFINED ENV{VELLICOR_WEB_CACHE})
    set(cache "$ENV{VELLICOR_WEB_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(cache "$ENV{XDG_CACHE_HOME}/vellicor-web")
  else()
    set(cache "$ENV{HOME}/.cache/vellicor-web")
  endif()
  set(VELLICOR_WEB_DEPS "${cache}/prefix" CACHE PATH "Bullet, SQLite and SDL2 built for the browser")
endif()
foreach(lib bullet sqlite3 SDL2)
  if(NOT EXISTS "${VELLICOR_WEB_DEPS}/lib/lib${lib}.a")
    message(FATAL_ERROR "${VELLICOR_WEB_DEPS}/lib/lib${lib}.a is missing: run scripts/install-deps --web")
  endif()
endforeach()

set(links "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${links}")
foreach(dir glm nlohmann CLI stb)
  file(CREATE_LINK "/usr/include/${dir}" "${links}/${dir}" SYMBOLIC)
endforeach()
add_library(vellicor_web_headers INTERFACE)
target_include_directories(vellicor_web_headers SYSTEM INTERFACE "${links}")
foreach(name glm::glm nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${name} ALIAS vellicor_web_headers)
endforeach()

# Debian's libstb holds the implementations natively; here they are compiled in.
file(WRITE "${CMAKE_BINARY_DIR}/stb_implementations.cpp"
     "#define STB_IMAGE_IMPLEMENTATION\n#include <stb/stb_image.h>\n"
     "#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb/stb_image_write.h>\n"
     "#define STB_TRUETYPE_IMPLEMENTATION\n#include <stb/stb_truetype.h>\n")
add_library(vellicor_web_stb STATIC "${CMAKE_BINARY_DIR}/stb_implementations.cpp")
target_link_libraries(vellicor_web_stb PUBLIC vellicor_web_headers)
target_compile_options(vellicor_web_stb PRIVATE -w)
add_library(PkgConfig::STB ALIAS vellicor_web_stb)

function(vellicor_web_library name include lib)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${VELLICOR_WEB_DEPS}/include${include}"
                                           INTERFACE_LINK_LIBRARIES "${VELLICOR_WEB_DEPS}/lib/lib${lib}.a")
endfunction()
vellicor_web_library(PkgConfig::BULLET /bullet bullet)
vellicor_web_library(SQLite::SQLite3 "" sqlite3)
vellicor_web_library(SDL2::SDL2 /SDL2 SDL2)

add_library(OpenGL::OpenGL INTERFACE IMPORTED GLOBAL)
set_target_properties(OpenGL::OpenGL PROPERTIES INTERFACE_LINK_OPTIONS "-sMIN_WEBGL_VERSION=2;-sMAX_WEBGL_VERSION=2")
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# The engine reports faults with exceptions in places (data, options): catching must work.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
