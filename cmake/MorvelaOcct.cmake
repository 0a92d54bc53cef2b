# OCCT 7.6 from Debian's libocct-*-dev packages (used by the build and by the installed package).
# OCCT's version file demands an exact match, so the 7.6 series is checked here instead.
find_package(OpenCASCADE REQUIRED CONFIG
  COMPONENTS FoundationClasses ModelingData ModelingAlgorithms Visualization ApplicationFramework DataExchange)
if(NOT OpenCASCADE_VERSION VERSION_GREATER_EQUAL 7.6 OR NOT OpenCASCADE_VERSION VERSION_LESS 7.7)
  message(FATAL_ERROR "OpenCASCADE 7.6 is required, found ${OpenCASCADE_VERSION}")
endif()
