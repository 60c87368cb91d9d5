# Release pieces: manual pages, the installed layout, the Debian package,
# and the tests that check them (man --warnings, the package unpacked into a
# scratch root, the release scripts without their tools, the tutorial run as
# written).  Included at the end of the
# top-level CMakeLists.txt, after the targets it installs.

include(GNUInstallDirs)

# --- Manual pages, from the help source through the help compiler ----------
set(VELOR_MAN_PAGES velor velordoc)
set(VELOR_MAN_OUTPUTS)
find_program(VELOR_GZIP gzip)
foreach(page ${VELOR_MAN_PAGES})
  set(templ ${CMAKE_SOURCE_DIR}/man/${page}.1.in)
  set(roff ${CMAKE_BINARY_DIR}/man/${page}.1)
  add_custom_command(OUTPUT ${roff}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND velorhlp --man ${CMAKE_SOURCE_DIR}/help/velor_help.txt ${templ} ${roff}
    DEPENDS velorhlp ${templ} ${CMAKE_SOURCE_DIR}/help/velor_help.txt
    COMMENT "Generating the ${page}(1) manual page")
  list(APPEND VELOR_MAN_OUTPUTS ${roff})
  if(VELOR_GZIP)
    # Debian keeps manual pages compressed; -n leaves out the time stamp so
    # that the same sources give the same package.
    add_custom_command(OUTPUT ${roff}.gz
      COMMAND ${VELOR_GZIP} -9 -n -c ${roff} > ${roff}.gz
      DEPENDS ${roff}
      COMMENT "Compressing ${page}.1")
    list(APPEND VELOR_MAN_OUTPUTS ${roff}.gz)
    install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${roff} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(manpages ALL DEPENDS ${VELOR_MAN_OUTPUTS})

# --- Installed layout --------------------------------------------------------
# velor and velordoc, and the help file in share/velor, are installed where
# their targets are made; the help compiler serves anyone who writes help.
install(TARGETS velorhlp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB VELOR_EXAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.dat)
install(FILES ${VELOR_EXAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
foreach(doc README.md docs/commands.md docs/tutorial.md docs/tutorial.ipynb docs/tutorial_plot.png
            docs/export.md docs/large-models.md docs/decisions.md)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${doc})
    install(FILES ${CMAKE_SOURCE_DIR}/${doc} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endforeach()
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/tutorial)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/tutorial DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The notebook kernel: its Python module in share/velor/kernel and the
# kernelspec "velor" for every user of the system (Jupyter looks in
# PREFIX/share/jupyter/kernels), naming the installed program.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/kernel/velor_kernel DESTINATION ${CMAKE_INSTALL_DATADIR}/velor/kernel
  PATTERN "__pycache__" EXCLUDE)
configure_file(${CMAKE_SOURCE_DIR}/kernel/kernel.json.in ${CMAKE_BINARY_DIR}/kernelspec/kernel.json.in COPYONLY)
# Written at install time: the prefix is the one installed to (cpack's /usr
# for the package, --prefix for cmake --install).
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(kerneldir \"\${prefix}/${CMAKE_INSTALL_DATADIR}/velor/kernel\")
  set(program \"\${prefix}/${CMAKE_INSTALL_BINDIR}/velor\")
  configure_file(${CMAKE_BINARY_DIR}/kernelspec/kernel.json.in
                 \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_DATADIR}/jupyter/kernels/velor/kernel.json\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_DATADIR}/jupyter/kernels/velor/kernel.json\")
")

# --- Debian package (cpack -G DEB, or scripts/package.sh) --------------------
set(CPACK_PACKAGE_NAME velor)
set(CPACK_PACKAGE_VENDOR "VELOR developers")
set(CPACK_PACKAGE_VERSION_MAJOR 1)
set(CPACK_PACKAGE_VERSION_MINOR 0)
set(CPACK_PACKAGE_VERSION_PATCH 16)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "command-driven matrix interpreter for structural finite-element work")
set(CPACK_PACKAGE_DESCRIPTION
  "VELOR runs commands, typed or from a command file, over a library of named
matrices (define, read, print, add, multiply, invert, solve, Cholesky,
eigen-analysis, assignment statements) and builds and solves frame, truss
and grid models, reporting displacements, reactions and member forces.
Every input line and report goes to a print file.  A full-screen text
console runs in any terminal; scripts and graders run it headless.
VELORdoc shows the help file on its own.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VELOR developers <velor@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the libraries really linked: dpkg-shlibdeps
# reads them from the installed programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plot window opens SDL2 itself, when a window is asked for, so
# dpkg-shlibdeps does not see it; without it the plot view shows in the
# terminal, hence a recommendation (at the version of the calls it makes).
if(SDL2_FOUND)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0 (>= 2.0.12)")
endif()
# The notebook kernel runs on Debian's ipykernel.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-ipykernel, jupyter-notebook | python3-nbclient")
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# --- Tests of the release pieces --------------------------------------------
add_test(NAME release.manpages
  COMMAND ${CMAKE_SOURCE_DIR}/tests/release/check_manpages.sh ${CMAKE_BINARY_DIR}/man)
if(NOT VELOR_SANITIZE AND NOT VELOR_FUZZ)
  # A package is built from a normal build only; the sanitizer runtimes
  # would become dependencies of their own.
  add_test(NAME release.package
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/check_package.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(release.package PROPERTIES TIMEOUT 300)
endif()
add_test(NAME release.missing_tools
  COMMAND ${CMAKE_SOURCE_DIR}/tests/release/check_missing_tools.sh ${CMAKE_SOURCE_DIR})
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/tutorial.md)
  # The tutorial's pictures are compared with those its runs make, pixel
  # for pixel, by a small program of the test suite's own.
  add_executable(png_compare ${CMAKE_SOURCE_DIR}/tests/release/png_compare.cc)
  target_link_libraries(png_compare PRIVATE PNG::PNG)
  add_test(NAME release.tutorial
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/run_tutorial.sh ${CMAKE_SOURCE_DIR}/docs/tutorial.md
            $<TARGET_FILE_DIR:velor> $<TARGET_FILE:png_compare>)
endif()
