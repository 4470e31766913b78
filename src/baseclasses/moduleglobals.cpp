// The module's instance, kept apart from the template table so that code using
// only resources (property pages) links without one.
#include "factory.h"

HINSTANCE g_hInst = nullptr;
