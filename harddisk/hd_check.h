// The structure check of a hard-disk image in skewed order (kelcheck):
// findings about its label, directory and allocation groups, a map of its
// tracks and a summary, all on standard output.
#pragma once

#include <cstdio>

namespace harddisk {

// Checks the image open on `hdf`, `length` bytes long, and prints the report
// headed by `image_path`. Returns the number of errors.
int check_image(std::FILE* hdf, long length, const char* image_path);

// What the same check finds, counted without printing anything, and the
// number of files in the directory.
struct CheckCounts {
  int errors = 0;
  int notes = 0;
  int files = 0;
};
CheckCounts count_findings(std::FILE* hdf, long length);

}  // namespace harddisk
