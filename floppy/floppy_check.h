// The structure check of a floppy image (kelcheck): findings about its
// directory, a map of its blocks and a summary, all on standard output.
#pragma once

#include <cstdio>

namespace floppy {

// Checks the image open on `nsfile`, `length` bytes long (-1 when unknown),
// and prints the report headed by `image_path`. Returns the number of errors.
int check_image(std::FILE* nsfile, long length, const char* image_path);

}  // namespace floppy
