# SPDX-License-Identifier: Apache-2.0
# The packages: one .deb per component (see CMakeLists.txt), each with its
# copyright (machine-readable format) and changelog in
# share/doc/PACKAGE/, and the .tar.gz of the whole tree.
#
# Run at the end of the top directory (packaging/CMakeLists.txt defers it),
# when every install() of every folder is known: the components that
# install something are the packages.

# component -> package name, section, summary, description, dependencies on
# other packages of the suite (shlibdeps adds the system libraries).
set(VARNO_DEB_COMPONENTS lib dev tools cad plugins python doc)
set(VARNO_DEB_lib_NAME libvarno1)
set(VARNO_DEB_lib_SECTION libs)
set(VARNO_DEB_lib_SUMMARY "library reading and writing VARNO drawings")
set(VARNO_DEB_lib_DESCRIPTION "libvarno reads, checks and writes VARNO binary drawing files: the drawing\nmodel, its writer and a reader that checks every record.")
set(VARNO_DEB_dev_NAME libvarno-dev)
set(VARNO_DEB_dev_SECTION libdevel)
set(VARNO_DEB_dev_SUMMARY "library reading and writing VARNO drawings (development files)")
set(VARNO_DEB_dev_DESCRIPTION "The headers of libvarno under include/varno/, its CMake package\n(find_package(varno) gives varno::varno) and its pkg-config module.")
set(VARNO_DEB_dev_DEPENDS "libvarno1 (= ${PROJECT_VERSION})")
set(VARNO_DEB_tools_NAME varno)
set(VARNO_DEB_tools_SECTION graphics)
set(VARNO_DEB_tools_SUMMARY "converters of metafile, STL and glyph files into VARNO drawings")
set(VARNO_DEB_tools_DESCRIPTION "varno checks, shows and draws VARNO drawings, writes pages to explore them\nin a browser and converts folders of foreign files at once; emfimport,\nwmfimport, stlimport and glyphsheet convert enhanced and Windows\nmetafiles, STL meshes and glyph files. IGES and STEP files need varno-cad.")
set(VARNO_DEB_tools_RECOMMENDS "libjs-three")
set(VARNO_DEB_tools_SUGGESTS "varno-cad")
set(VARNO_DEB_cad_NAME varno-cad)
set(VARNO_DEB_cad_SECTION graphics)
set(VARNO_DEB_cad_SUMMARY "converters of CAD files (IGES, STEP) into VARNO drawings")
set(VARNO_DEB_cad_DESCRIPTION "cadimport and stepimport convert IGES and STEP files into VARNO drawings\nthrough Open CASCADE, with a log in French beside each drawing.")
set(VARNO_DEB_cad_RECOMMENDS "varno (= ${PROJECT_VERSION})")
set(VARNO_DEB_plugins_NAME varno-plugins)
set(VARNO_DEB_plugins_SECTION libs)
set(VARNO_DEB_plugins_SUMMARY "build-step plug-in libraries of the VARNO suite")
set(VARNO_DEB_plugins_DESCRIPTION "Five plug-in libraries, each exporting one factory per build-step class,\nand the library of step classes they use, in the private folder\n/usr/lib/varno/.")
set(VARNO_DEB_python_NAME python3-varno)
set(VARNO_DEB_python_SECTION python)
set(VARNO_DEB_python_SUMMARY "Python module reading VARNO drawings")
set(VARNO_DEB_python_DESCRIPTION "The varno module for Python 3.")
set(VARNO_DEB_doc_NAME varno-doc)
set(VARNO_DEB_doc_SECTION doc)
set(VARNO_DEB_doc_SUMMARY "documentation of the VARNO suite")
set(VARNO_DEB_doc_DESCRIPTION "The reference of the VARNO suite's programs and file formats.")
set(VARNO_DEB_doc_ARCHITECTURE all)

# The changelog's first entry is this version: a release adds its entry.
set(here "${PROJECT_SOURCE_DIR}/packaging")
set(built "${PROJECT_BINARY_DIR}/packaging")
file(STRINGS "${here}/changelog" changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^varno \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${changelog_top}\": add an entry for ${PROJECT_VERSION}")
endif()
set(changelog_gz "${built}/deb/changelog.gz")
add_custom_command(OUTPUT "${changelog_gz}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${built}/deb"
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" "${here}/changelog" "${changelog_gz}"
  DEPENDS "${here}/changelog"
  VERBATIM)
add_custom_target(varno_changelog ALL DEPENDS "${changelog_gz}")

set(CPACK_PACKAGE_NAME varno)
set(CPACK_PACKAGE_VENDOR "VARNO developers")
set(CPACK_PACKAGE_CONTACT "VARNO developers <varno-dev@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries each package's files link (Open CASCADE
# for varno-cad, cairo and fontconfig for varno, the C and C++ runtimes), as
# dpkg-shlibdeps finds them; the plug-ins' stand-in is found beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/lib")
# A shlibs file for each package that holds a library with a soname
# (libvarno1; the plug-ins have none and are no one's dependency).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# ldconfig runs through its trigger when libvarno1 brings its library.
configure_file("${here}/deb-triggers" "${built}/deb/triggers" COPYONLY)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA "${built}/deb/triggers")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_STRICT_PERMISSION ON)

get_cmake_property(present COMPONENTS)
foreach(component ${present})
  if(NOT component IN_LIST VARNO_DEB_COMPONENTS)
    message(FATAL_ERROR "an install() of component \"${component}\" has no package: use one of ${VARNO_DEB_COMPONENTS}")
  endif()
endforeach()
set(CPACK_COMPONENTS_ALL)
foreach(component ${VARNO_DEB_COMPONENTS})
  if(NOT component IN_LIST present)
    continue()
  endif()
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  string(TOUPPER ${component} C)
  set(name ${VARNO_DEB_${component}_NAME})
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${name})
  set(CPACK_DEBIAN_${C}_PACKAGE_SECTION ${VARNO_DEB_${component}_SECTION})
  set(CPACK_DEBIAN_${C}_DESCRIPTION "${VARNO_DEB_${component}_SUMMARY}\n${VARNO_DEB_${component}_DESCRIPTION}")
  # A folder that installs into a component adds fields of its own with
  #   set_property(GLOBAL APPEND PROPERTY VARNO_DEB_python_DEPENDS "python3 (>= 3.11)")
  foreach(field DEPENDS RECOMMENDS SUGGESTS ARCHITECTURE)
    get_property(added GLOBAL PROPERTY VARNO_DEB_${component}_${field})
    set(value ${VARNO_DEB_${component}_${field}} ${added})
    if(value)
      list(JOIN value ", " value)
      set(CPACK_DEBIAN_${C}_PACKAGE_${field} "${value}")
    endif()
  endforeach()
  install(FILES "${here}/copyright" "${changelog_gz}" DESTINATION share/doc/${name} COMPONENT ${component})
endforeach()
include(CPack)
