# Installing and packaging scene. `cmake --install` lays out what a user needs
# the way each platform expects it, and CPack wraps that layout up:
#   Linux (a .deb):     <prefix>/libexec/scene/scene, the program
#                       <prefix>/share/scene/*.bmp, the pictures it reads from its working directory
#                       <prefix>/bin/scene, a script that starts it in that folder
#                       <prefix>/share/applications/scene.desktop, the launcher, which does the same
#                       <prefix>/share/icons/hicolor/128x128/apps/scene.png, drawn from the good ship
#                       <prefix>/share/man/man6/scene.6.gz, its manual page
#                       <prefix>/share/doc/scene/copyright and changelog.gz
#   Windows (a .zip):   scene.exe and the pictures side by side in one folder, so
#                       a double-click (the folder as working directory) finds them.
# The executable keeps its name everywhere: the window's title is that name.
set(scene_pictures
  ${PROJECT_SOURCE_DIR}/assets/background.bmp
  ${PROJECT_SOURCE_DIR}/assets/goodship.bmp
  ${PROJECT_SOURCE_DIR}/assets/badship.bmp)

set(CPACK_PACKAGE_NAME scene)
set(CPACK_PACKAGE_VENDOR "the scene developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time 2D scene with two ships and a shot")
set(CPACK_PACKAGE_DESCRIPTION [[
One 800x600 window: a background that scrolls left without end and two
ships hovering on a slow wobble. The space bar fires a shot; when it has
passed the bad ship, that ship falls out of the picture and the program
ends. ESC ends it at once, Alt+Enter switches to full screen.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  install(TARGETS scene RUNTIME DESTINATION .)
  install(FILES ${scene_pictures} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  # The zip's one folder is named after the file: scene-1.0.0-windows-x64.
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x64)
else()
  set(scene_program_dir libexec/scene)
  set(scene_pictures_dir share/scene)
  install(TARGETS scene RUNTIME DESTINATION ${scene_program_dir})
  install(FILES ${scene_pictures} DESTINATION ${scene_pictures_dir})
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/scene.sh DESTINATION bin RENAME scene)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/scene)

  # The changelog and the manual page go in compressed, as Debian has them:
  # gzip -n, so the same sources give the same bytes.
  foreach(page changelog scene.6)
    set(copy ${PROJECT_BINARY_DIR}/packaging/${page})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/${page} ${copy}
      COMMAND gzip -9nf ${copy}
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${page})
    list(APPEND scene_compressed ${copy}.gz)
  endforeach()
  add_custom_target(scene_docs ALL DEPENDS ${scene_compressed})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/scene)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/scene.6.gz DESTINATION share/man/man6)

  # The launcher names the installed program and its pictures' folder by
  # absolute path, so it is written at install time, when the prefix is known
  # (CPack installs with the package's prefix, /usr).
  set(scene_desktop ${PROJECT_BINARY_DIR}/packaging/scene.desktop)
  install(CODE "
    set(SCENE_INSTALL_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/${scene_program_dir}/scene\")
    set(SCENE_INSTALL_PICTURES \"\${CMAKE_INSTALL_PREFIX}/${scene_pictures_dir}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/scene.desktop.in\" \"${scene_desktop}\" @ONLY)
  ")
  install(FILES ${scene_desktop} DESTINATION share/applications)

  # The icon is drawn with Python's imaging library where it is there; a
  # build without it installs no icon, and the launcher shows a generic one.
  find_program(SCENE_ICON_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(SCENE_ICON_PYTHON3)
    execute_process(COMMAND ${SCENE_ICON_PYTHON3} -c "import PIL" RESULT_VARIABLE no_pil
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(SCENE_ICON_PYTHON3 AND NOT no_pil)
    set(scene_icon ${PROJECT_BINARY_DIR}/packaging/scene.png)
    add_custom_command(OUTPUT ${scene_icon}
      COMMAND ${SCENE_ICON_PYTHON3} ${PROJECT_SOURCE_DIR}/packaging/make_icon.py
              ${PROJECT_SOURCE_DIR}/assets/goodship.bmp ${scene_icon} 128
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/make_icon.py ${PROJECT_SOURCE_DIR}/assets/goodship.bmp
      COMMENT "Drawing the launcher's icon")
    add_custom_target(scene_icon ALL DEPENDS ${scene_icon})
    install(FILES ${scene_icon} DESTINATION share/icons/hicolor/128x128/apps)
  else()
    message(STATUS "scene: no python3 with PIL, so the package has no icon")
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "scene developers <maintainers@users.noreply.c-seed-262770ed.example>"
      CACHE STRING "The .deb's Maintainer field")
  # The libraries the program links come from dpkg-shlibdeps; SDL and
  # libdecor load more at run time: the X11 and Wayland client libraries
  # (SDL's own dependencies) and, on a Wayland compositor that draws no title
  # bars, libdecor's plugin, which nothing else pulls in.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0 (>= 2.26), libdecor-0-0, libdecor-0-plugin-1-cairo | libdecor-0-plugin-1")
endif()

include(CPack)

# The packages' test (tests/e2e/package_test.py): CPack makes the package from
# this tree, which is then checked and run as a user runs it, under Xvfb (and
# Wine for the .zip).
if(SCENE_BUILD_TESTS AND SCENE_E2E_TESTS)
  find_program(SCENE_PACKAGE_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  set(package_test ${SCENE_PACKAGE_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/package_test.py
    --build-dir ${PROJECT_BINARY_DIR} --cpack ${CMAKE_CPACK_COMMAND}
    --assets ${PROJECT_SOURCE_DIR}/assets --version ${PROJECT_VERSION})
  if(WIN32)
    add_test(NAME package_zip COMMAND ${package_test} --package zip --wine ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(package_zip PROPERTIES LABELS package TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    add_test(NAME package_deb COMMAND ${package_test} --package deb)
    set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 300 RUN_SERIAL TRUE)
  endif()
endif()
