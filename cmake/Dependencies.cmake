# All third-party libraries come from Debian 12 packages (tools/debian-packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx libpq)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(CTEMPLATE REQUIRED IMPORTED_TARGET libctemplate)

find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(glm REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(Boost 1.81 REQUIRED COMPONENTS url)
find_package(OpenSSL REQUIRED)
find_package(GTest REQUIRED)
# The benchmark programs (bench/) are built whenever MB_BUILD_BENCH is on; a missing library
# stops the configuration rather than leaving them out unnoticed.
if(MB_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# mb_soname(var library fallback): the soname of a shared library file, for dlopen.
function(mb_soname var library fallback)
  set(_soname ${fallback})
  if(library AND CMAKE_OBJDUMP)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE _dynamic ERROR_QUIET)
    if(_dynamic MATCHES "SONAME +([^ \n]+)")
      set(_soname ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${var} ${_soname} PARENT_SCOPE)
endfunction()

# libcurl and ICU are opened when they are first used (engine/net/curl_library.cpp,
# engine/ui/icu_library.cpp), not when the program starts: the code compiles against their
# headers and links neither. They are opened by the sonames of the libraries found here.
add_library(mb_curl_headers INTERFACE)
target_include_directories(mb_curl_headers INTERFACE ${CURL_INCLUDE_DIRS})
target_link_libraries(mb_curl_headers INTERFACE ${CMAKE_DL_LIBS})
find_library(MB_CURL_LIBRARY NAMES curl HINTS ${CURL_LIBRARY_DIRS})
mb_soname(MB_CURL_SONAME "${MB_CURL_LIBRARY}" libcurl.so.4)

add_library(mb_icu_headers INTERFACE)
target_include_directories(mb_icu_headers INTERFACE ${ICU_INCLUDE_DIRS})
target_link_libraries(mb_icu_headers INTERFACE ${CMAKE_DL_LIBS})
mb_soname(MB_ICU_UC_SONAME "${ICU_UC_LIBRARY_RELEASE}" libicuuc.so.${ICU_MAJOR_VERSION})
mb_soname(MB_ICU_I18N_SONAME "${ICU_I18N_LIBRARY_RELEASE}" libicui18n.so.${ICU_MAJOR_VERSION})
