// kelinfo's description of an image of either family: a hard-disk image
// starts with its label's mark, anything else is described as a floppy (or
// as nothing known).
#pragma once

#include <cstdio>

#include "common/info_line.h"

namespace kel {

// Writes the kind and fields of the image open on `image`, `length` bytes
// long, into `line`.
void describe_image(std::FILE* image, long length, InfoLine& line);

}  // namespace kel
