// The structure check of a floppy image (kelcheck): findings about its
// directory, a map of its blocks and a summary, all on standard output.
#pragma once

#include <cstdio>

namespace floppy {

// Checks the image open on `nsfile`, `length` bytes long (-1 when unknown),
// and prints the report headed by `image_path`. Returns the number of errors.
int check_image(std::FILE* nsfile, long length, const char* image_path);

// What the same check finds, counted without printing anything.
struct CheckCounts {
  int errors = 0;
  int notes = 0;
  char first_error[256] = {};  // the first error's text, "" where there is none
};
CheckCounts count_findings(std::FILE* nsfile, long length);

}  // namespace floppy
