/*
 * Builds the control names from UIR_CONTROLS, so each id indexes its own name.
 */
#include "uir.h"

const char *const kUirControlNames[UIR_CONTROL_COUNT] = {
#define UIR_NAME(name) #name,
    UIR_CONTROLS(UIR_NAME)
#undef UIR_NAME
};
