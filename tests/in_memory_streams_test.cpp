// The readers on streams in memory, which refuse to seek past their end
// where a file lets the seek pass and only the read fails. Each case replays
// an input the fuzz targets met.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "floppy/floppy_image.h"
#include "harddisk/hd_directory.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::hd_sector;
using kel_test::HdImage;

struct MemoryImage {
  explicit MemoryImage(std::string& bytes) : file(fmemopen(bytes.data(), bytes.size(), "rb")) {}
  ~MemoryImage() { std::fclose(file); }
  std::FILE* file;
};

struct MemoryOutput {
  MemoryOutput() : file(open_memstream(&bytes, &size)) {}
  ~MemoryOutput() { std::free(bytes); }
  std::string close() {
    std::fclose(file);
    return {bytes, size};
  }
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* file;
};

TEST(InMemoryStream, FloppyEntryPastTheEndIsNotReadFromWhereTheStreamStands) {
  std::string bytes = kel_test::FloppyImage(64).entry(1, "SECOND", 4, 1, 1).bytes;
  MemoryImage image(bytes);
  floppy::EntryBuffer record{};
  ASSERT_TRUE(floppy::read_entry(image.file, 1, record));
  EXPECT_FALSE(floppy::read_entry(image.file, 10, record));
}

// A group the image does not reach: its seek is refused, and the sector
// read from where the stream stood passed for the file's.
TEST(InMemoryStream, HardDiskGroupPastTheEndIsAReadError) {
  const struct {
    const char* what;
    int filesize, first_group;
    std::vector<std::uint16_t> dib;
    harddisk::CopyOutcome outcome;
    std::vector<std::size_t> copied;  // physical sectors, counted from the image's start
  } cases[] = {
      {"first group", 1, 20, {0xFFFF}, harddisk::CopyOutcome::read_error, {}},
      {"second group", 3, 16, {30, 0xFFFF}, harddisk::CopyOutcome::read_error, {16 * 16 + 9}},
      {"within",
       3,
       16,
       {16, 0xFFFF},
       harddisk::CopyOutcome::copied,
       {16 * 16 + 9, 16 * 16, 16 * 16 + 9}},
  };
  for (const auto& c : cases) {
    HdImage built(17);
    built.bytes = kel_test::pattern(built.bytes.size(), 5);
    if (c.first_group < 17) built.dib(static_cast<std::size_t>(c.first_group), c.dib);
    MemoryImage image(built.bytes);
    MemoryOutput host;
    harddisk::HdDirEntry entry;
    entry.filesize = c.filesize;
    entry.dib_factor = 1;
    entry.first_group = c.first_group;
    EXPECT_EQ(harddisk::copy_file(image.file, entry, host.file), c.outcome) << c.what;
    std::string expected;
    for (const std::size_t sector : c.copied)
      expected += built.bytes.substr(sector * hd_sector, hd_sector);
    EXPECT_EQ(host.close(), expected) << c.what;
  }
}

}  // namespace
