# What `cmake --install` puts under the prefix. The tree is the bundle's layout, so the same
# rules make both installs:
#   - system-wide (`--prefix /usr/local` or `/usr`, or a package build with DESTDIR): programs
#     on PATH, desktop entry, MIME package, icon and thumbnailer entry where the desktop looks;
#   - a bundle (any other prefix, as the per-user installer and the release tool use): the
#     same plus bundle.json and the daily update timer, which only a self-updating copy has.
# SORBAK_INSTALL_KIND overrides the choice.
set(SORBAK_INSTALL_KIND "auto" CACHE STRING
    "What `cmake --install` makes: auto (system-wide for /usr, /usr/local and DESTDIR builds, else a bundle), system or bundle")
set_property(CACHE SORBAK_INSTALL_KIND PROPERTY STRINGS auto system bundle)

set(SORBAK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(SORBAK_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# Programs are named without a directory: a release may be unpacked anywhere. The per-user
# installer and the updater write the bundle's absolute paths into its copies.
set(SORBAK_EXEC sorbak)
set(SORBAK_THUMBNAILER sorbak-thumbnailer)
configure_file(${SORBAK_PACKAGING_DIR}/sorbak.desktop.in ${SORBAK_GENERATED_DIR}/sorbak.desktop @ONLY)
configure_file(${SORBAK_PACKAGING_DIR}/sorbak.thumbnailer.in
               ${SORBAK_GENERATED_DIR}/sorbak.thumbnailer @ONLY)
configure_file(${SORBAK_PACKAGING_DIR}/sorbak-update.service.in
               ${SORBAK_GENERATED_DIR}/sorbak-update.service @ONLY)
file(WRITE ${SORBAK_GENERATED_DIR}/bundle.json
     "{\"identifier\": \"com.wrenfold.sorbak\", \"version\": \"${PROJECT_VERSION}\"}\n")

install(TARGETS sorbak-app RUNTIME DESTINATION bin)
install(FILES ${SORBAK_GENERATED_DIR}/sorbak.desktop DESTINATION share/applications)
install(FILES ${SORBAK_PACKAGING_DIR}/sorbak.xml DESTINATION share/mime/packages)
install(FILES ${SORBAK_PACKAGING_DIR}/icons/sorbak.svg
        DESTINATION share/icons/hicolor/scalable/apps)

install(CODE "
  set(kind \"${SORBAK_INSTALL_KIND}\")
  if(kind STREQUAL \"auto\")
    if(DEFINED ENV{DESTDIR} AND NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
      set(kind system)
    elseif(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?\$\")
      set(kind system)
    else()
      set(kind bundle)
    endif()
  endif()
  message(STATUS \"Installing a \${kind} copy of Sorbak\")
  if(kind STREQUAL \"bundle\")
    file(INSTALL \"${SORBAK_GENERATED_DIR}/bundle.json\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
    file(INSTALL \"${SORBAK_GENERATED_DIR}/sorbak-update.service\"
                 \"${SORBAK_PACKAGING_DIR}/sorbak-update.timer\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/systemd/user\")
  elseif(NOT DEFINED ENV{DESTDIR} OR \"\$ENV{DESTDIR}\" STREQUAL \"\")
    # A package's own scripts refresh the caches; a direct install does it here.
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
