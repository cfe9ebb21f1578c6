# What `cmake --install` puts in place.
#
# Natively: the library, its two public headers under include/tolvek/ (so
# that clients write #include <controller/controller.h>, as the sources here
# do), a CMake package (find_package(Tolvek), target Tolvek::tolvek), a
# pkg-config module (tolvek), the terminal tool and the simulated box.
#
# For Windows: one folder per architecture (x86/, x64/) with Tolvek.dll, its
# type library, the side-by-side manifest for use without registration and
# the terminal tool; include/ with the C/C++ header and ids for early
# binding; the examples. Installing the win32 and then the win64 build into
# one prefix gives the whole Windows tree.
include(GNUInstallDirs)

if(WIN32)
  set(TOLVEK_INSTALL_DOCDIR .)
else()
  set(TOLVEK_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES README.md DESTINATION ${TOLVEK_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${TOLVEK_INSTALL_DOCDIR}/docs)

if(NOT WIN32)
  include(CMakePackageConfigHelpers)
  set(TOLVEK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tolvek)
  set(TOLVEK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tolvek)

  target_include_directories(tolvek PUBLIC $<INSTALL_INTERFACE:${TOLVEK_INSTALL_INCLUDEDIR}>)
  # The public headers need C++17 (std::string_view).
  target_compile_features(tolvek PUBLIC cxx_std_17)
  install(TARGETS tolvek EXPORT TolvekTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES controller/controller.h DESTINATION ${TOLVEK_INSTALL_INCLUDEDIR}/controller)
  install(FILES link/error.h DESTINATION ${TOLVEK_INSTALL_INCLUDEDIR}/link)

  install(EXPORT TolvekTargets NAMESPACE Tolvek:: FILE TolvekTargets.cmake
    DESTINATION ${TOLVEK_INSTALL_CMAKEDIR})
  configure_package_config_file(cmake/TolvekConfig.cmake.in
    ${PROJECT_BINARY_DIR}/packaging/TolvekConfig.cmake
    INSTALL_DESTINATION ${TOLVEK_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/TolvekConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES
    ${PROJECT_BINARY_DIR}/packaging/TolvekConfig.cmake
    ${PROJECT_BINARY_DIR}/packaging/TolvekConfigVersion.cmake
    DESTINATION ${TOLVEK_INSTALL_CMAKEDIR})

  # A static library brings its own dependencies along for pkg-config.
  get_target_property(tolvek_type tolvek TYPE)
  set(TOLVEK_PC_LIBS "-ltolvek")
  if(tolvek_type STREQUAL "STATIC_LIBRARY")
    foreach(dependency IN LISTS CMAKE_DL_LIBS)
      string(APPEND TOLVEK_PC_LIBS " -l${dependency}")
    endforeach()
  endif()
  file(RELATIVE_PATH TOLVEK_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" TOLVEK_PC_UP "${TOLVEK_PC_UP}")
  configure_file(cmake/tolvek.pc.in ${PROJECT_BINARY_DIR}/packaging/tolvek.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/tolvek.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  install(TARGETS ravix-term RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET tolvek-simbox)
    install(TARGETS tolvek-simbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
else()
  include(packaging/Windows.cmake)
endif()
