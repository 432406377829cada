# Installing the library for other projects: one shared library made of the
# layer archives, its headers, a CMake package and a pkg-config file; CPack
# turns the installation into a Debian package.
include(CMakePackageConfigHelpers)

# The library layers, bottom up. Their headers are the public interface.
set(KPL_LIBRARY_LAYERS KPLPlatform KPLClassLibrary KPLDomainObjects oscnorms KPLSqliteStore KPLPgStore KPLPredicted
  KPLReport KPLJobs)
set(KPL_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/KPLPredicted")

# A host links one library; the layers stay archives for the build and tests.
# The target is not called kplpredicted: that name is the program's.
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/kplpredicted_shared.cpp"
  CONTENT "// libkplpredicted is its layer archives, linked whole.\n")
add_library(kplpredicted_shared SHARED "${CMAKE_CURRENT_BINARY_DIR}/kplpredicted_shared.cpp")
add_library(KPLPredicted::kplpredicted ALIAS kplpredicted_shared)
set_target_properties(kplpredicted_shared PROPERTIES
  OUTPUT_NAME kplpredicted
  EXPORT_NAME kplpredicted
  VERSION "${PROJECT_VERSION}"
  SOVERSION "${PROJECT_VERSION_MAJOR}")
# The top layer brings the others as its dependencies (listing them all
# would put some on the link line twice, whole: defined twice); each is
# linked whole.
target_link_libraries(kplpredicted_shared PRIVATE KPLJobs PUBLIC nlohmann_json::nlohmann_json)
list(JOIN KPL_LIBRARY_LAYERS "," kpl_layers)
set_property(TARGET kplpredicted_shared PROPERTY LINK_LIBRARY_OVERRIDE "WHOLE_ARCHIVE,${kpl_layers}")
target_compile_features(kplpredicted_shared PUBLIC cxx_std_20)
# Every symbol the layers use must be found now, not in the host's link
# (a sanitizer's runtime is the program's to bring).
if(NOT KPL_SANITIZE AND NOT KPL_FUZZ)
  target_link_options(kplpredicted_shared PRIVATE "LINKER:--no-undefined")
endif()
target_include_directories(kplpredicted_shared PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kplpredicted>)

install(TARGETS kplpredicted_shared EXPORT KPLPredictedTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
foreach(layer IN LISTS KPL_LIBRARY_LAYERS)
  # Globbed: a header added to a layer is installed without touching this list.
  file(GLOB headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${layer}/*.h")
  install(FILES ${headers} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kplpredicted/${layer}")
endforeach()

install(EXPORT KPLPredictedTargets NAMESPACE KPLPredicted:: DESTINATION "${KPL_CMAKE_PACKAGE_DIR}")
configure_package_config_file(cmake/KPLPredictedConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/KPLPredictedConfig.cmake"
  INSTALL_DESTINATION "${KPL_CMAKE_PACKAGE_DIR}")
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/KPLPredictedConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/KPLPredictedConfig.cmake"
              "${CMAKE_CURRENT_BINARY_DIR}/KPLPredictedConfigVersion.cmake"
        DESTINATION "${KPL_CMAKE_PACKAGE_DIR}")

# pkg-config: the prefix is found from the file's own place, so the file holds
# for any --prefix given at install time and for the package.
set(KPL_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH KPL_PKGCONFIG_TO_PREFIX "${CMAKE_INSTALL_PREFIX}/${KPL_PKGCONFIG_DIR}" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" KPL_PKGCONFIG_TO_PREFIX "${KPL_PKGCONFIG_TO_PREFIX}")
configure_file(cmake/kplpredicted.pc.in "${CMAKE_CURRENT_BINARY_DIR}/kplpredicted.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/kplpredicted.pc" DESTINATION "${KPL_PKGCONFIG_DIR}")

# cpack -G DEB (or the package target): the installation as kplpredicted_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME kplpredicted)
set(CPACK_PACKAGE_VENDOR "${KPL_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Predicted values and measurement analysis of pulmonary function tests")
set(CPACK_PACKAGE_CONTACT "KPLPredicted maintainers <kplpredicted@quorvane.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The Python module (lib/python3/dist-packages/kplpredicted) needs these to import.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-numpy, python3-pandas")
find_program(KPL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KPL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libsqlite3-0, libpq5, libcairo2")
endif()
include(CPack)
