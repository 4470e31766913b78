// The whole base-class layer.
#pragma once

#include "combase.h"
#include "wxutil.h"
#include "mtype.h"
#include "setup.h"
#include "amfilter.h"
#include "allocator.h"
#include "renderedpin.h"
#include "source.h"
#include "propertypage.h"
#include "factory.h"
