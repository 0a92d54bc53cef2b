# The installed CMake package: find_package(Morvela CONFIG) from the build tree or an install prefix.
include(CMakePackageConfigHelpers)
set(MORVELA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvela)

install(EXPORT MorvelaTargets NAMESPACE Morvela:: DESTINATION ${MORVELA_CMAKE_DIR})
export(EXPORT MorvelaTargets NAMESPACE Morvela:: FILE ${CMAKE_BINARY_DIR}/MorvelaTargets.cmake)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MorvelaConfig.cmake.in
  ${CMAKE_BINARY_DIR}/MorvelaConfig.cmake INSTALL_DESTINATION ${MORVELA_CMAKE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/MorvelaOcct.cmake ${CMAKE_BINARY_DIR}/MorvelaOcct.cmake COPYONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/MorvelaConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/MorvelaConfig.cmake ${CMAKE_BINARY_DIR}/MorvelaConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/MorvelaOcct.cmake DESTINATION ${MORVELA_CMAKE_DIR})
