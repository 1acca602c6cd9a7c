// kellabel: tell whether a file holds a North Star hard-disk image and, if it
// does, show the configuration label at its start.
#include <cstdio>

#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "harddisk/hd_label.h"

namespace {

// Zero at start and written only in its first 64 bytes, so the auto-execute
// name always finds a zero byte within the buffer.
harddisk::LabelBuffer nslabel{};

// The banner names the program by this word whatever it was started as.
void print_banner() {
  static constexpr const char* banner[] = {
      "\n\n/*****************************************/",
      "/**                                     **/",
      "/**             KELLABEL                **/",
      "/**                                     **/",
      "/**   Displays the HD Configuration of  **/",
      "/**   North Star Hard Disk Images       **/",
      "/**                                     **/",
      "/**   USAGE:  kellabel <HD Image-File>  **/",
      "/**                                     **/",
      "/*****************************************/\n",
  };
  for (const char* line : banner) std::puts(line);
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kellabel");
  print_banner();
  if (argc < 2) {
    std::puts("\nNo HD-image file supplied as argument #1. Abort.\n");
    return kel::finish(2);
  }
  // Any further arguments are ignored.
  const char* image_path = argv[1];

  std::FILE* hdi = kel::open_image(image_path, "r");
  if (hdi == nullptr) {
    std::printf("\nCan't open HD-image file \"%s\" for reading. Abort. \n\n", image_path);
    return kel::finish(2);
  }
  // All or nothing: a file shorter than the label is not looked at.
  if (std::fread(nslabel.data(), harddisk::label_size, 1, hdi) != 1) {
    std::printf("\nCan't read HD-image file \"%s\" for reading. Abort. \n\n", image_path);
    return kel::finish(1);
  }
  // A file without the mark is simply not an image: that is an answer, not a
  // failure, so the status is 0.
  if (!harddisk::has_label_mark(nslabel)) {
    std::printf("\n\n\"%s\" Does not appear to be a North-Star Hard Disk-Image\n\n Abort.\n\n",
                image_path);
    return kel::finish(0);
  }
  harddisk::print_label_listing(stdout, image_path, harddisk::decode_label(nslabel));
  return kel::finish(0);
}
