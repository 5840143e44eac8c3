// The files of the source tree's resources/ folder that the tests run on: above all the sample
// drawing, sample.bmp, with lines one to four pixels wide meeting in a plus, an X, a T, a Y and a
// curve crossed by a line.
#pragma once

#include <string>

// The path of resources/Name under SourceDir().
std::string ResourcePath(const std::string& Name);

// The path of resources/sample.bmp.
std::string SamplePath();
