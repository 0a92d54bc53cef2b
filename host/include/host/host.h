// The contracts between a host application and the widgets: records, enums, services, managers.
#pragma once

#include <host/managers.h>
#include <host/services.h>
#include <host/transient.h>
#include <host/types.h>
