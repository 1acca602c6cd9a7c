/*
 * Checks the floppy-image code: choosing the geometry from an image's length, little-endian 16-bit
 * fields, reading and writing 16-byte directory entries, turning an entry into a listing line or a
 * host file name, walking the directory of an image stream, and building a volume label and its
 * label block. Byte strings are wrapped as read-only FILE streams by MemoryStream, so set_density
 * and walk_directory read them as they would a real image file. Images with entries come from
 * kel_test::FloppyImage. Round trips tie the writers to the readers: encode_entry after
 * decode_entry reproduces the stored bytes, and the first 16 bytes laid by lay_label_block decode
 * back to the label entry.
 */
#include "floppy/floppy_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/floppy_builder.h"

namespace {

using floppy::EntryBuffer;

// An in-memory stream holding the given bytes.
struct MemoryStream {
  // data is initialised in the member list before the body opens the stream over its buffer. An
  // empty string uses tmpfile instead, which gives an empty stream, since fmemopen may refuse a
  // zero-size buffer.
  explicit MemoryStream(std::string bytes) : data(std::move(bytes)) {
    file = data.empty() ? std::tmpfile()
                        : fmemopen(data.data(), data.size(), "rb");
  }
  // The stream is closed in the destructor body, before data is destroyed, so it never outlives
  // its buffer.
  ~MemoryStream() { std::fclose(file); }
  std::string data;
  std::FILE* file;
};

// Only the length of the image matters here, so it is filled with spaces.
floppy::FloppyGeometry density_of_length(std::size_t length) {
  MemoryStream image(std::string(length, ' '));
  return floppy::set_density(image.file);
}

// The switch lies between 99,999 bytes, which is single density with 256-byte blocks, and 100,000
// bytes, which is double density with 512-byte blocks. An empty stream counts as single density.
TEST(Density, IsToldByLengthAlone) {
  const auto single = density_of_length(99'999);
  EXPECT_EQ(single.SDflag, 1);
  EXPECT_EQ(single.disk_blocksize, 256);
  EXPECT_EQ(single.disk_maxblocks, 350);
  EXPECT_EQ(single.dir_max, 64);

  const auto dbl = density_of_length(100'000);
  EXPECT_EQ(dbl.SDflag, 0);
  EXPECT_EQ(dbl.disk_blocksize, 512);
  EXPECT_EQ(dbl.disk_maxblocks, 700);
  EXPECT_EQ(dbl.dir_max, 128);

  EXPECT_EQ(density_of_length(0).SDflag, 1);
}

// set_density must rewind the stream. After a seek to 500, the position must be back at 0.
TEST(Density, LeavesTheStreamAtTheStart) {
  MemoryStream image(std::string(1000, 'x'));
  std::fseek(image.file, 500, SEEK_SET);
  floppy::set_density(image.file);
  EXPECT_EQ(std::ftell(image.file), 0);
}

// Low byte first: 0x2C + 0x01·256 = 300. 0xFF 0xFF reads as 65535, not -1.
TEST(Int16, IsLowByteFirstAndUnsigned) {
  const unsigned char bytes[] = {0x2C, 0x01, 0xFF, 0xFF};
  EXPECT_EQ(floppy::get_int16(bytes), 300);
  EXPECT_EQ(floppy::get_int16(bytes + 2), 65535);

  unsigned char out[2] = {};
  floppy::put_int16(out, 0xABCD);
  EXPECT_EQ(out[0], 0xCD);
  EXPECT_EQ(out[1], 0xAB);
  EXPECT_EQ(floppy::get_int16(out), 0xABCD);
}

// at() throws if the text is shorter than the buffer. Callers therefore build each record with an
// explicit length of 16, which also keeps its embedded zero bytes.
EntryBuffer record(const std::string& bytes16) {
  EntryBuffer buffer{};
  for (std::size_t i = 0; i < buffer.size(); ++i)
    buffer[i] = static_cast<unsigned char>(bytes16.at(i));
  return buffer;
}

// One type byte yields both the type and the density flag. In the first record it gives typ 1 with
// the density flag set, and in the second typ 7 with it clear.
TEST(Entry, DecodesEveryField) {
  const auto entry = floppy::decode_entry(
      record(std::string("PROG    \x0C\x00\x03\x00\x81\xAB\x00 ", 16)));
  EXPECT_EQ(std::string(entry.name.begin(), entry.name.end()), "PROG    ");
  EXPECT_EQ(entry.dskadd, 12);
  EXPECT_EQ(entry.dsklen, 3);
  EXPECT_EQ(entry.typ, 1);
  EXPECT_TRUE(entry.double_density);
  EXPECT_EQ(entry.goadd, 0xAB);

  const auto plain = floppy::decode_entry(record(std::string("X       \0\0\0\0\x0F\0\0 ", 16)));
  EXPECT_EQ(plain.typ, 7);
  EXPECT_FALSE(plain.double_density);
}

// Only the first byte decides whether an entry is in use. A space there marks the entry empty,
// while a zero byte does not.
TEST(Entry, SpaceInByteZeroMarksItEmpty) {
  EXPECT_FALSE(floppy::entry_in_use(record(std::string(" HIDDEN \1\0\1\0\1\0\0 ", 16))));
  EXPECT_TRUE(floppy::entry_in_use(record(std::string("\0ABC    \1\0\1\0\1\0\0 ", 16))));
}

// line.data() is read as a C string, so the formatter must end the line with a zero byte inside
// ListingLine.
std::string line_of(const std::string& bytes16) {
  floppy::ListingLine line{};
  floppy::format_listing_line(floppy::decode_entry(record(bytes16)), line);
  return line.data();
}

// The length column is doubled for double-density entries: 4 is shown as 8, and 65535 as 131070. A
// four-digit hex go address follows only for type 1 (0100, 00AB). A name ends at its first zero
// byte ("AB").
TEST(ListingLine, MatchesTheColumns) {
  EXPECT_EQ(line_of(std::string("DISK1   \0\0\4\0\x80\0\0 ", 16)), "DISK1       0    8 D   0 ");
  EXPECT_EQ(line_of(std::string("PROG    \x0C\0\3\0\1\0\1 ", 16)), "PROG       12    3 S   1 0100");
  EXPECT_EQ(line_of(std::string("AB\0CD   \1\0\1\0\1\xAB\0 ", 16)), "AB    1    1 S   1 00AB");
  EXPECT_EQ(line_of(std::string("WIDE    \xFF\xFF\xFF\xFF\x82\x34\x12 ", 16)),
            "WIDE      65535  131070 D   2 ");
}

TEST(Walk, VisitsEntriesInUseWithinATruncatedImage) {
  kel_test::FloppyImage image(kel_test::single_density_length);
  // The name of entry 1 starts with a space, so the walk must skip it.
  image.entry(0, "FIRST", 4, 1, 0).entry(1, " SKIPPED", 5, 1, 0).entry(2, "THIRD", 6, 1, 0);
  image.entry(3, "CUT", 7, 1, 0);
  image.bytes.resize(16 * 3 + 15);  // entry 3 is one byte short
  MemoryStream stream(image.bytes);
  const auto geometry = floppy::set_density(stream.file);
  std::string seen;
  // The callback receives only entries in use, in directory order.
  floppy::walk_directory(stream.file, geometry, [&](const floppy::FloppyDirEntry& entry) {
    seen += std::string(entry.name.begin(), entry.name.end()) + "|";
  });
  EXPECT_EQ(seen, "FIRST   |THIRD   |");
}

}  // namespace

namespace {

// The host name is read as a C string, so the formatter must end it with a zero byte inside
// HostName.
std::string host_name_of(const std::string& bytes16) {
  floppy::HostName name{};
  floppy::format_host_name(floppy::decode_entry(record(bytes16)), name);
  return name.data();
}

// A host name is the entry name, then "_" and the type, then for type 1 only "_" and the go
// address as four hex digits.
TEST(HostName, CarriesTypeAndGoAddress) {
  EXPECT_EQ(host_name_of(std::string("HELLO   \0\0\1\0\2\0\0 ", 16)), "HELLO_2");
  EXPECT_EQ(host_name_of(std::string("PROG    \0\0\1\0\1\0\1 ", 16)), "PROG_1_0100");
  EXPECT_EQ(host_name_of(std::string("DISK1   \0\0\4\0\x80\0\0 ", 16)), "DISK1_0");
  // Only type 1 has a go address; the density flag and bits 3-6 are not part
  // of the type.
  EXPECT_EQ(host_name_of(std::string("DATA    \0\0\1\0\xFF\xCD\xAB ", 16)), "DATA_7");
  // This type byte decodes to type 1, so the go address FFFF is appended.
  EXPECT_EQ(host_name_of(std::string("ABCDEFGH\0\0\1\0\x81\xFF\xFF ", 16)),
            "ABCDEFGH_1_FFFF");
}

// The name ends at its first space or zero byte. An empty name leaves only the suffix, as in "_2".
TEST(HostName, EndsAtASpaceOrZeroByte) {
  EXPECT_EQ(host_name_of(std::string("A BCDEFG\0\0\1\0\3\0\0 ", 16)), "A_3");
  EXPECT_EQ(host_name_of(std::string("AB\0CD   \0\0\1\0\2\0\0 ", 16)), "AB_2");
  EXPECT_EQ(host_name_of(std::string("\0BC     \0\0\1\0\2\0\0 ", 16)), "_2");
}

// Each '/' becomes '_' while dots are kept. "../../ab" therefore gives ".._.._ab_2", with no
// separator left in it.
TEST(HostName, NeverLeavesTheCurrentDirectory) {
  EXPECT_EQ(host_name_of(std::string("../../ab\0\0\1\0\2\0\0 ", 16)), ".._.._ab_2");
  EXPECT_EQ(host_name_of(std::string("/tmp/x  \0\0\1\0\1\x34\x12 ", 16)), "_tmp_x_1_1234");
}

// volume_label returns a fixed array of 8 characters, which is copied into a string to compare.
std::string label_of(std::string_view path) {
  const auto label = floppy::volume_label(path);
  return {label.begin(), label.end()};
}

// The label comes from the text after the last '/', cut or padded with spaces to 8 characters.
// Dots, spaces, commas and semicolons become '_', as does a leading dot. An empty base name, as in
// "dir/" or "", gives eight spaces. Bytes with the high bit set pass through unchanged.
TEST(VolumeLabel, ComesFromTheBaseName) {
  EXPECT_EQ(label_of("disk1.img"), "disk1_im");
  EXPECT_EQ(label_of("disk.img"), "disk_img");
  EXPECT_EQ(label_of("GAMES"), "GAMES   ");
  EXPECT_EQ(label_of("images/my disk.img"), "my_disk_");
  EXPECT_EQ(label_of("a.b/x,y;z"), "x_y_z   ");
  EXPECT_EQ(label_of(".hidden"), "_hidden ");
  EXPECT_EQ(label_of("floppydisk.dsk"), "floppydi");
  EXPECT_EQ(label_of(".x"), "_x      ");
  EXPECT_EQ(label_of("./.x"), "_x      ");
  EXPECT_EQ(label_of("dir/"), "        ");
  EXPECT_EQ(label_of(""), "        ");
  EXPECT_EQ(label_of("Mixed-Case+\xE9"), "Mixed-Ca");
  EXPECT_EQ(label_of("x/\xE9t\xE9"), "\xE9t\xE9     ");
}

// Long paths are not cut before the base name is found: the 500-character directory part is
// skipped, and 1000 'z's keep their first 8.
TEST(VolumeLabel, TakesPathsOfAnyLength) {
  const std::string deep = std::string(300, 'd') + "/" + std::string(200, 'e') + "/a.b";
  EXPECT_EQ(label_of(deep), "a_b     ");
  EXPECT_EQ(label_of(std::string(1000, 'z')), "zzzzzzzz");
}

// With geometry_for(0) the block is 512 bytes: the 16-byte label entry, then spaces. Its type byte
// carries the bit that the listing shows as D.
TEST(LabelBlock, HoldsTheLabelEntryThenSpaces) {
  const auto label = floppy::volume_label("disk.img");
  floppy::Block block{};
  floppy::lay_label_block(floppy::geometry_for(0), label, block);
  const std::string bytes(block.begin(), block.end());
  EXPECT_EQ(bytes.substr(0, 16), std::string("disk_img\0\0\x04\0\x80\0\0 ", 16));
  EXPECT_EQ(bytes.substr(16), std::string(512 - 16, ' '));

  // With geometry_for(1) the density bit is clear. The block is not cleared between the two calls,
  // so only its first 16 bytes are compared.
  floppy::lay_label_block(floppy::geometry_for(1), label, block);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 16),
            std::string("disk_img\0\0\x04\0\0\0\0 ", 16));

  // What the readers decode is what was laid down.
  EntryBuffer dirbuff{};
  // The label entry laid down is decoded with the same reader used for directory entries.
  std::copy(block.begin(), block.begin() + 16, dirbuff.begin());
  const auto entry = floppy::decode_entry(dirbuff);
  EXPECT_EQ(entry.dskadd, 0);
  EXPECT_EQ(entry.dsklen, 4);
  EXPECT_EQ(entry.typ, 0);
  EXPECT_FALSE(entry.double_density);
  EXPECT_TRUE(floppy::entry_in_use(dirbuff));
}

// The stored record uses the extremes 0xFFFF and a high go address, so the round trip also covers
// unsigned 16-bit values.
TEST(Entry, EncodesWhatDecodeReads) {
  const EntryBuffer stored = record(std::string("PROG    \x2C\x01\xFF\xFF\x81\xCD\xAB ", 16));
  EntryBuffer again{};
  floppy::encode_entry(floppy::decode_entry(stored), again);
  EXPECT_EQ(again, stored);
}

}  // namespace
