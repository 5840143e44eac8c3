// The commands of findcp that live in files of their own. Each takes the arguments after the
// command's name and returns the exit status; errors are thrown (EUsageError and the file
// errors) and reported by main with status 2.
#pragma once

#include <string>
#include <vector>

// findcp snap IMAGE POINTS_IN POINTS_OUT [--interpixel] [--pruning] [--any] [--subpixel]
//                                        [--binarize[=METHOD]]
int RunSnap(const std::vector<std::string>& Args);

// findcp fit POINTS [--transform helmert|affine|poly2|poly3|projective|tps] [--world OUT]
int RunFit(const std::vector<std::string>& Args);

// findcp junctions IMAGE [--interpixel] [--pruning] [--any] [--subpixel] [--binarize[=METHOD]]
//                        [--out FILE] [--work OUT] [--mark OUT] [--threads N]
int RunJunctions(const std::vector<std::string>& Args);

// findcp grid IMAGE OUT --label X,Y=E,N --label X,Y=E,N [--label ...] --step D [--step-y D]
//                [--crs CRS] [--transform KEY] [--interpixel] [--pruning] [--any]
//                [--binarize[=METHOD]] [--threads N]
int RunGrid(const std::vector<std::string>& Args);
