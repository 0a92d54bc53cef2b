"""Morvela: Qt widgets on OpenCASCADE for PyQt6 hosts.

morvela.host holds the host contracts (records, enums, shapes, managers, services and the standard host);
morvela.widgets holds the widgets: gyrell (the manipulation gizmo), vistora (the 3D viewer) and plenart (the
sketch view).
"""

__version__ = "0.1.0"
