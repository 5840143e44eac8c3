// The commands of findcp that live in files of their own. Each takes the arguments after the
// command's name and returns the exit status; bad arguments and unusable files throw
// (EUsageError and the errors of CliSupport.h), which findcp reports on one line with status 2.
#pragma once

#include <string>
#include <vector>

// findcp junctions IMAGE [--interpixel] [--pruning] [--any] [--out FILE] [--work OUT]
//                        [--mark OUT] [--threads N]
int RunJunctions(const std::vector<std::string>& Args);
