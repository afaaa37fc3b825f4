// Command line of lcx-sensor-sim.
#pragma once

#include "lcxsim.h"

#include <string>

namespace lcxsim {

enum class CliResult { Run, Help, Error };

CliResult parseCommandLine(int argc, const char *const *argv, Options &out, std::string &error);
const char *helpText();

} // namespace lcxsim
