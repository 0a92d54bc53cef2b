"""Morvela: Qt widgets on OpenCASCADE for PyQt6 hosts.

morvela.host holds the host contracts (records, enums, shapes, managers, services and the standard host);
morvela.widgets holds the widgets: gyrell (the manipulation gizmo), vistora (the 3D viewer) and plenart (the
sketch view).
"""

from morvela._version import __version__  # written by the build from the CMake project version
