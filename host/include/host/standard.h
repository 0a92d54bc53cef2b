// The standard host on OCC: working view, selection, sketch and grid services, in-memory managers.
#pragma once

#include <host/host.h>
#include <host/standard/file_import.h>
#include <host/standard/framed_view.h>
#include <host/standard/geometry_manager.h>
#include <host/standard/native_window.h>
#include <host/standard/placement.h>
#include <host/standard/selection_service.h>
#include <host/standard/sketch_manager.h>
#include <host/standard/shape_instance.h>
#include <host/standard/sketch_service.h>
#include <host/standard/tessellation.h>
#include <host/standard/view_service.h>
