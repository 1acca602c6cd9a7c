/*
 * Runs the kellabel program in a scratch directory against label images built by label_bytes, and
 * checks its exact standard output, standard error, exit status, and that nothing on disk changes.
 * Expected text is built from banner plus one of open_message, read_message, not_a_label or
 * listing, and row() cuts out a single line so that one field can be checked alone. The cases
 * cover a full label, an image before and after kelremap, which argument is read, files that can't
 * be opened or are too short, a wrong mark, the auto-execute name as stored, and the lowest and
 * highest value of every field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/label_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::label_bytes;
using kel_test::LabelFields;
using kel_test::Workdir;

// Every expected output checked here starts with this banner, the no-argument refusal included, so
// any change to its text has to be made here as well.
const std::string banner =
    "\n\n/*****************************************/\n"
    "/**                                     **/\n"
    "/**             KELLABEL                **/\n"
    "/**                                     **/\n"
    "/**   Displays the HD Configuration of  **/\n"
    "/**   North Star Hard Disk Images       **/\n"
    "/**                                     **/\n"
    "/**   USAGE:  kellabel <HD Image-File>  **/\n"
    "/**                                     **/\n"
    "/*****************************************/\n\n";

// In the tests below this message goes with exit status 2, read_message with status 1, and
// not_a_label with status 0; all three go to standard output with standard error left empty.
std::string open_message(const std::string& arg) {
  return banner + "\nCan't open HD-image file \"" + arg + "\" for reading. Abort. \n\n";
}
std::string read_message(const std::string& arg) {
  return banner + "\nCan't read HD-image file \"" + arg + "\" for reading. Abort. \n\n";
}
std::string not_a_label(const std::string& arg) {
  return banner + "\n\n\"" + arg +
         "\" Does not appear to be a North-Star Hard Disk-Image\n\n Abort.\n\n";
}

// The listing's line that starts with `label`, newline included.
std::string row(const std::string& out, const std::string& label) {
  // Searching for the label with a newline in front means only a match at the start of a line
  // counts, so "Version" can't hit the word inside another row.
  const auto start = out.find("\n" + label);
  // Returns text that matches no expected row, so the EXPECT fails and the message names the row
  // that was missing.
  if (start == std::string::npos) return "(no row " + label + ")";
  // The length, end minus start, runs from start+1 through the newline itself. For example, a
  // match at 10 with the next newline at 30 gives bytes 11..30. If no newline follows, find gives
  // npos and substr keeps the rest of the output.
  return out.substr(start + 1, out.find('\n', start + 1) - start);
}

// Every field distinct, both bytes of each 16-bit field in use, and the high
// bit set in some, so that a swapped byte order, a wrong offset or a signed
// read shows.
const LabelFields distinctive{.autoexec = "AUTORUN",
                              .version_major = 3,
                              .version_minor = 14,
                              .total_sectors = 0x1234,
                              .reserved_sectors = 0x0210,
                              .dib_factor = 0x83,
                              .directory_size = 0x0102,
                              .directory_address = 0x0180,
                              .step_delay = 0x9A,
                              .heads_minus_one = 7,
                              .cylinders_minus_one = 0x0131,
                              .precomp_cylinder = 0x0203,
                              .low_current_cylinder = 0x0304,
                              .shipping_cylinder = 0x8005};

// Worked values: 0x1234 prints 4660, 0x0210 prints 528, 0x83 prints 131, and 0x8005 prints 32773
// (unsigned). Heads 7 and cylinders 0x0131 print one more, 8 and 306. Directory address 0x0180 =
// 384, and 384 × 512 = 196608 = 0x30000, printed in hex and left-aligned in 8 columns.
const std::string distinctive_rows =
    "Auto-Execute filename\t\t\t\"AUTORUN\"\n"
    "Version Number\t\t\t\t 3.14\n"
    "Total Number of Sectors\t\t \t 4660\tsectors\n"
    "Number of Reserved Sectors\t\t 528\tsectors\n"
    "DIB Size Factor\t\t\t\t 131\n"
    "HD Directory Size\t\t\t 258\tsectors\n"
    "Directory Location Disk Address\t\t 384\t=byte offset 30000   \n"
    "Stepping Speed Delay\t\t\t 154\n"
    "Number of Heads\t\t\t\t 8\n"
    "Number of Cylinders\t\t\t 306\n"
    "First Precompensatyion Cylinder\t\t 515\n"
    "First Low-Current Cylinder\t\t 772\n"
    "Safe-Shipping Cylinder Number\t\t 32773\n\n\n";

// listing supplies the validity line and the "HD-Image filename" row, which are the first two
// rows, so callers pass only the rows from the auto-execute name on.
std::string listing(const std::string& arg, const std::string& rows_from_3) {
  return banner + "\n\"" + arg + "\" seems to be a VALID North-Star Hard Disk-Image\n\n" +
         "HD-Image filename\t\t\t\"" + arg + "\"\n" + rows_from_3;
}

// The label is followed by 8 sectors of pattern bytes and written read-only (0444). The test
// checks that kellabel needs only read access, writes nothing to stderr, leaves the image byte for
// byte as it was, and creates no other file.
TEST(Kellabel, ListsEveryRowOfALabel) {
  Workdir work;
  const std::string image = label_bytes(distinctive) + kel_test::pattern(8 * 512, 7);
  work.write("disk.img", image, 0444);

  const auto result = work.run("kellabel", {"disk.img"});
  EXPECT_EQ(result.out, listing("disk.img", distinctive_rows));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.read("disk.img"), image);
  EXPECT_EQ(work.names(), std::vector<std::string>{"disk.img"});

  // Exactly the label, nothing after it, its last six bytes (never
  // interpreted) filled in.
  std::string bare_image = label_bytes(distinctive);
  // Offsets 58..63 are the last six of the 64-byte label (a 63-byte prefix is too short, see
  // below). Filling them with nonzero and high-bit bytes must leave the listing unchanged.
  bare_image.replace(58, 6, "\xFF\x7F\x80\x01\xAA\x55");
  work.write("bare.img", bare_image);
  const auto bare = work.run("kellabel", {"bare.img"});
  EXPECT_EQ(bare.out, listing("bare.img", distinctive_rows));
  EXPECT_EQ(bare.status, 0);
}

// Sector 0 keeps its place under the skew, so the label reads the same from
// an image in either sector order.
TEST(Kellabel, ShowsTheSameLabelAfterKelremap) {
  Workdir work;
  // Three 8192-byte chunks of pattern with the label over the first 64 bytes. kelremap must
  // produce a different file, or the second listing would prove nothing.
  std::string image = kel_test::pattern(3 * 8192, 4);
  image.replace(0, 64, label_bytes(distinctive));
  work.write("skewed.img", image);
  ASSERT_EQ(work.run("kelremap", {"skewed.img", "plain.img"}).status, 0);
  ASSERT_NE(work.read("plain.img"), image);

  EXPECT_EQ(work.run("kellabel", {"skewed.img"}).out, listing("skewed.img", distinctive_rows));
  EXPECT_EQ(work.run("kellabel", {"plain.img"}).out, listing("plain.img", distinctive_rows));
}

// Only the first operand is opened. Extra operands, even a junk file or a missing one, are ignored
// and don't change the output.
TEST(Kellabel, OnlyTheFirstArgumentCounts) {
  Workdir work;
  work.write("disk.img", label_bytes(distinctive));
  work.write("junk.img", std::string(64, 'x'));

  EXPECT_EQ(work.run("kellabel", {"disk.img", "junk.img", "missing"}).out,
            listing("disk.img", distinctive_rows));
  // A missing first operand fails with status 2 even though a valid image follows it.
  const auto missing_first = work.run("kellabel", {"missing", "disk.img"});
  EXPECT_EQ(missing_first.out, open_message("missing"));
  EXPECT_EQ(missing_first.status, 2);
  // The banner's name is fixed, whatever the program is started as.
  EXPECT_EQ(work.run_as("kellabel", "/usr/bin/hdlabel", {"disk.img"}).out,
            listing("disk.img", distinctive_rows));
}

TEST(Kellabel, RefusesWhatCannotBeOpenedOrRead) {
  Workdir work;
  // With no operand the refusal still goes to standard output, with status 2 and an empty stderr.
  const auto none = work.run("kellabel", {});
  EXPECT_EQ(none.out, banner + "\nNo HD-image file supplied as argument #1. Abort.\n\n");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "");

  // An empty name, a directory and a path through a directory that doesn't exist must all fail at
  // the open step with the same message and status 2.
  for (const std::string unopenable : {"missing.img", "", ".", "no/such/dir.img"}) {
    const auto result = work.run("kellabel", {unopenable});
    EXPECT_EQ(result.out, open_message(unopenable)) << unopenable;
    EXPECT_EQ(result.status, 2) << unopenable;
    EXPECT_EQ(result.err, "");
  }

  // Too short for the label, even with a valid mark: the bytes there are not
  // looked at.
  work.write("empty.img", "");
  // 63 bytes is one short of the 64-byte label. Such a file, like an empty one, fails at the read
  // step with status 1, whatever its first bytes hold.
  work.write("short.img", label_bytes(distinctive).substr(0, 63));
  for (const std::string name : {"empty.img", "short.img"}) {
    const auto result = work.run("kellabel", {name});
    EXPECT_EQ(result.out, read_message(name)) << name;
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_EQ(result.err, "");
  }
}

// Each of four two-byte values is written over the mark. Every one must give the not-an-image
// message with status 0, not an error status.
TEST(Kellabel, AFileWithoutTheMarkIsNoImageButNoFailure) {
  Workdir work;
  for (const std::string& mark : {std::string("\xFF\x00", 2), std::string("\x00\xFE", 2),
                                 std::string("\x00\x00", 2), std::string("\xFF\xFF", 2)}) {
    std::string image = label_bytes(distinctive);
    // Only the first two bytes change, so the rest of the label stays the distinctive one and the
    // mark alone decides.
    image.replace(0, 2, mark);
    work.write("other.img", image);
    const auto result = work.run("kellabel", {"other.img"});
    EXPECT_EQ(result.out, not_a_label("other.img"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

TEST(Kellabel, ShowsTheAutoExecuteNameAsStored) {
  Workdir work;
  // Writes a label from the given fields and returns just the Auto-Execute row of kellabel's
  // output for it.
  const auto name_row = [&](const LabelFields& fields) {
    work.write("disk.img", label_bytes(fields));
    return row(work.run("kellabel", {"disk.img"}).out, "Auto-Execute");
  };
  const std::string prefix = "Auto-Execute filename\t\t\t";

  // With default fields the name is empty, so the row shows two adjacent quotes.
  EXPECT_EQ(name_row({}), prefix + "\"\"\n");
  // Any bytes but zero pass through untouched, format characters included.
  EXPECT_EQ(name_row({.autoexec = "%s%d\t\"\xE9\x01 "}), prefix + "\"%s%d\t\"\xE9\x01 \"\n");

  // A 35-byte name shows in full between the quotes.
  const std::string full(35, 'N');
  EXPECT_EQ(name_row({.autoexec = full}), prefix + "\"" + full + "\"\n");
  // No zero in the name's own bytes: it runs on through the version and the
  // sector count up to the first zero byte.
  EXPECT_EQ(name_row({.autoexec = full, .version_major = '1', .version_minor = '2',
                      .total_sectors = 'A' + 256 * 'B'}),
            prefix + "\"" + full + "12AB\"\n");
  // With no zero byte in the whole label it stops at the label's end.
  const std::string longest = kel_test::pattern(62, 3);
  // Guards the precondition: a zero byte inside the pattern would end the name early and the
  // expected row would be wrong.
  ASSERT_EQ(longest.find('\0'), std::string::npos);
  // 62 bytes is the 64-byte label less its two-byte mark, so the name reaches the label's last
  // byte and the output stops there.
  EXPECT_EQ(name_row({.autoexec = longest}), prefix + "\"" + longest + "\"\n");
}

TEST(Kellabel, ShowsTheExtremesOfEveryRange) {
  Workdir work;
  // Writes a label from the given fields and returns kellabel's whole standard output.
  const auto run = [&](const LabelFields& fields) {
    work.write("disk.img", label_bytes(fields));
    return work.run("kellabel", {"disk.img"}).out;
  };

  // All fields are zero here. Heads and cylinders still print 1, because the label stores each of
  // them less one.
  const std::string low = run({});
  EXPECT_EQ(low, listing("disk.img",
                         "Auto-Execute filename\t\t\t\"\"\n"
                         "Version Number\t\t\t\t 0.0\n"
                         "Total Number of Sectors\t\t \t 0\tsectors\n"
                         "Number of Reserved Sectors\t\t 0\tsectors\n"
                         "DIB Size Factor\t\t\t\t 0\n"
                         "HD Directory Size\t\t\t 0\tsectors\n"
                         "Directory Location Disk Address\t\t 0\t=byte offset 0       \n"
                         "Stepping Speed Delay\t\t\t 0\n"
                         "Number of Heads\t\t\t\t 1\n"
                         "Number of Cylinders\t\t\t 1\n"
                         "First Precompensatyion Cylinder\t\t 0\n"
                         "First Low-Current Cylinder\t\t 0\n"
                         "Safe-Shipping Cylinder Number\t\t 0\n\n\n"));

  // Every field is at its maximum. Heads 255 prints 256 and cylinders 65535 prints 65536, so the
  // sum is taken in a type wider than the field. The offset is 65535 × 512 = 33553920 = 0x1FFFE00.
  const std::string high = run({.version_major = 255, .version_minor = 255,
                                .total_sectors = 65535, .reserved_sectors = 65535,
                                .dib_factor = 255, .directory_size = 65535,
                                .directory_address = 65535, .step_delay = 255,
                                .heads_minus_one = 255, .cylinders_minus_one = 65535,
                                .precomp_cylinder = 65535, .low_current_cylinder = 65535,
                                .shipping_cylinder = 65535});
  EXPECT_EQ(high, listing("disk.img",
                          "Auto-Execute filename\t\t\t\"\"\n"
                          "Version Number\t\t\t\t 255.255\n"
                          "Total Number of Sectors\t\t \t 65535\tsectors\n"
                          "Number of Reserved Sectors\t\t 65535\tsectors\n"
                          "DIB Size Factor\t\t\t\t 255\n"
                          "HD Directory Size\t\t\t 65535\tsectors\n"
                          "Directory Location Disk Address\t\t 65535\t=byte offset 1FFFE00 \n"
                          "Stepping Speed Delay\t\t\t 255\n"
                          "Number of Heads\t\t\t\t 256\n"
                          "Number of Cylinders\t\t\t 65536\n"
                          "First Precompensatyion Cylinder\t\t 65535\n"
                          "First Low-Current Cylinder\t\t 65535\n"
                          "Safe-Shipping Cylinder Number\t\t 65535\n\n\n"));

  // The version is two plain numbers, not a decimal fraction.
  EXPECT_EQ(row(run({.version_major = 1, .version_minor = 10}), "Version"),
            "Version Number\t\t\t\t 1.10\n");
  // Minor 1 prints as "1.1" and minor 10 as "1.10", so the two can't be confused as a decimal
  // fraction.
  EXPECT_EQ(row(run({.version_major = 1, .version_minor = 1}), "Version"),
            "Version Number\t\t\t\t 1.1\n");
  // 128 × 512 = 65536 = 0x10000, printed in hex and padded to 8 columns.
  EXPECT_EQ(row(run({.directory_address = 128}), "Directory Location"),
            "Directory Location Disk Address\t\t 128\t=byte offset 10000   \n");
}

}  // namespace
