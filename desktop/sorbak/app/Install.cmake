# What `cmake --install` puts under the prefix. The tree is the bundle's layout, so the same
# rules make every install: programs on PATH, desktop entry, MIME package, icons, thumbnailer
# entry, manual pages and AppStream data where the desktop and the package tools look.
#
# A self-updating bundle (the per-user install and the release tool) adds bundle.json and the
# daily update timer. Which one is made is chosen, never guessed from the prefix:
#   - SORBAK_SELF_UPDATING_BUNDLE=ON makes every install a bundle (release builds);
#   - otherwise the bundle's extra files are the install component "bundle", which only an
#     explicit `cmake --install BUILD --component bundle` adds (scripts/install does).
option(SORBAK_SELF_UPDATING_BUNDLE "Make `cmake --install` a self-updating bundle" OFF)
if(SORBAK_SELF_UPDATING_BUNDLE)
  set(SORBAK_BUNDLE_ONLY COMPONENT bundle)
else()
  set(SORBAK_BUNDLE_ONLY COMPONENT bundle EXCLUDE_FROM_ALL)
endif()

set(SORBAK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(SORBAK_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# Programs are named without a directory: a release may be unpacked anywhere. The per-user
# installer and the updater write the bundle's absolute paths into its copies.
set(SORBAK_EXEC sorbak)
set(SORBAK_THUMBNAILER sorbak-thumbnailer)
configure_file(${SORBAK_PACKAGING_DIR}/com.wrenfold.sorbak.desktop.in
               ${SORBAK_GENERATED_DIR}/com.wrenfold.sorbak.desktop @ONLY)
configure_file(${SORBAK_PACKAGING_DIR}/sorbak.thumbnailer.in
               ${SORBAK_GENERATED_DIR}/sorbak.thumbnailer @ONLY)
configure_file(${SORBAK_PACKAGING_DIR}/sorbak-update.service.in
               ${SORBAK_GENERATED_DIR}/sorbak-update.service @ONLY)
file(WRITE ${SORBAK_GENERATED_DIR}/bundle.json
     "{\"identifier\": \"com.wrenfold.sorbak\", \"version\": \"${PROJECT_VERSION}\"}\n")

install(TARGETS sorbak-app RUNTIME DESTINATION bin)
install(FILES ${SORBAK_GENERATED_DIR}/com.wrenfold.sorbak.desktop DESTINATION share/applications)
install(FILES ${SORBAK_PACKAGING_DIR}/sorbak.xml DESTINATION share/mime/packages)
install(FILES ${SORBAK_PACKAGING_DIR}/icons/sorbak.svg
        DESTINATION share/icons/hicolor/scalable/apps)
# Pictures of the icon for desktops and tools that do not draw SVG (made with rsvg-convert).
file(GLOB sorbak_icon_sizes RELATIVE ${SORBAK_PACKAGING_DIR}/icons/png
     ${SORBAK_PACKAGING_DIR}/icons/png/*)
foreach(size ${sorbak_icon_sizes})
  install(FILES ${SORBAK_PACKAGING_DIR}/icons/png/${size}/sorbak.png
          DESTINATION share/icons/hicolor/${size}/apps)
endforeach()

# Manual pages, English and Turkish, and the software centre's description.
set(VERSION ${PROJECT_VERSION})
foreach(page sorbak sorbak-preview sorbak-thumbnailer)
  configure_file(${SORBAK_PACKAGING_DIR}/man/${page}.1 ${SORBAK_GENERATED_DIR}/man/${page}.1 @ONLY)
  configure_file(${SORBAK_PACKAGING_DIR}/man/tr/${page}.1 ${SORBAK_GENERATED_DIR}/man/tr/${page}.1
                 @ONLY)
  install(FILES ${SORBAK_GENERATED_DIR}/man/${page}.1 DESTINATION share/man/man1)
  install(FILES ${SORBAK_GENERATED_DIR}/man/tr/${page}.1 DESTINATION share/man/tr/man1)
endforeach()
configure_file(${SORBAK_PACKAGING_DIR}/com.wrenfold.sorbak.metainfo.xml.in
               ${SORBAK_GENERATED_DIR}/com.wrenfold.sorbak.metainfo.xml @ONLY)
install(FILES ${SORBAK_GENERATED_DIR}/com.wrenfold.sorbak.metainfo.xml DESTINATION share/metainfo)

install(FILES ${SORBAK_GENERATED_DIR}/bundle.json DESTINATION . ${SORBAK_BUNDLE_ONLY})
install(FILES ${SORBAK_GENERATED_DIR}/sorbak-update.service
              ${SORBAK_PACKAGING_DIR}/sorbak-update.timer
        DESTINATION share/systemd/user ${SORBAK_BUNDLE_ONLY})

# D-Bus activation: the session bus starts the program for the desktop's Activate and Open
# calls. The service file names the program by its absolute path, known only at install time.
# A bundle gets its own from the installer that places it (it moves, the file would not).
install(CODE "
  if(NOT EXISTS \"\${CMAKE_INSTALL_PREFIX}/bundle.json\")
    set(service \"${SORBAK_GENERATED_DIR}/dbus/com.wrenfold.sorbak.service\")
    file(WRITE \"\${service}\" \"[D-BUS Service]\\nName=com.wrenfold.sorbak\\nExec=\${CMAKE_INSTALL_PREFIX}/bin/sorbak --dbus-activated\\n\")
    file(INSTALL \"\${service}\" DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/dbus-1/services\")
  endif()
")

# A direct system-wide install refreshes the desktop's caches itself; a package build (DESTDIR)
# leaves that to the package's triggers, and a bundle to the installer that links it.
install(CODE "
  # Where this install went, for the uninstall target.
  file(WRITE \"${PROJECT_BINARY_DIR}/install_prefix.txt\" \"\${CMAKE_INSTALL_PREFIX}\")
  if(NOT EXISTS \"\${CMAKE_INSTALL_PREFIX}/bundle.json\" AND
     (NOT DEFINED ENV{DESTDIR} OR \"\$ENV{DESTDIR}\" STREQUAL \"\"))
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    if(update_mime)
      execute_process(COMMAND \${update_mime} \"\${CMAKE_INSTALL_PREFIX}/share/mime\")
    endif()
    if(update_desktop)
      execute_process(COMMAND \${update_desktop} \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
    endif()
  endif()
")

# The preview and the thumbnailer come from desktop/preview, which is configured after this
# folder: decide once every target is known.
set_property(GLOBAL PROPERTY SORBAK_THUMBNAILER_ENTRY ${SORBAK_GENERATED_DIR}/sorbak.thumbnailer)
function(sorbak_install_preview_programs)
  get_property(entry GLOBAL PROPERTY SORBAK_THUMBNAILER_ENTRY)
  foreach(program sorbak-preview sorbak-thumbnailer)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION bin)
      foreach(installing_tests sorbak_app_tests update_end_to_end_tests)
        if(TARGET ${installing_tests})
          add_dependencies(${installing_tests} ${program})
        endif()
      endforeach()
    endif()
  endforeach()
  if(TARGET sorbak-thumbnailer)
    install(FILES ${entry} DESTINATION share/thumbnailers)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL sorbak_install_preview_programs)

# `cmake --build BUILD --target uninstall` undoes a direct install (see cmake/uninstall.cmake).
if(NOT TARGET uninstall)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Removing the files of the last install")
endif()
