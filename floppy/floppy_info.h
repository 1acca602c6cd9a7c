// kelinfo's description of an image without the hard-disk label mark: a
// North Star DOS floppy, a floppy that another system keeps, or neither.
#pragma once

#include <cstdio>

#include "common/info_line.h"

namespace floppy {

// Writes the kind of the image open on `nsfile`, `length` bytes long, and
// its fields into `line`; reads the directory and nothing else.
void describe_image(std::FILE* nsfile, long length, kel::InfoLine& line);

}  // namespace floppy
