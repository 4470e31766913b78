// The test binary is a module without factory templates: the layer's registration code, which
// CBaseFilter's IAMovieSetup reaches, reads the table all the same.
#include "factory.h"

CFactoryTemplate g_Templates[1] = {};
int g_cTemplates = 0;
