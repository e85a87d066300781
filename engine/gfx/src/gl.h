#pragma once
// The one include of the GL ES headers for the module's sources.
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
