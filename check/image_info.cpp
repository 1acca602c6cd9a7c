/*
 * Sends an image with a hard-disk label's mark to the hard-disk describer, and any other image to
 * the floppy one.
 */
#include "check/image_info.h"

#include "floppy/floppy_info.h"
#include "harddisk/hd_info.h"
#include "harddisk/hd_label.h"

namespace kel {

void describe_image(std::FILE* image, long length, InfoLine& line) {
  if (harddisk::starts_with_label_mark(image))
    harddisk::describe_image(image, length, line);
  else
    floppy::describe_image(image, length, line);
}

}  // namespace kel
