// kelinfo's description of a North Star hard-disk image: the sectors its
// label counts, the whole tracks the image holds, the files in its directory
// and the errors kelcheck would report.
#pragma once

#include <cstdio>

#include "common/info_line.h"

namespace harddisk {

// Writes the kind and fields of the image open on `hdf`, `length` bytes
// long, into `line`.
void describe_image(std::FILE* hdf, long length, kel::InfoLine& line);

}  // namespace harddisk
