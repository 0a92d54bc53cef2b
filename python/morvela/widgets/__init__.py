"""The widgets: morvela.widgets.gyrell, morvela.widgets.vistora and morvela.widgets.plenart."""
