/*
 * Reads and writes North Star DOS floppy images: it picks a geometry from an image's length,
 * decodes and encodes 16-byte directory records, and formats entries as listing lines and host
 * file names. find_keeping walks the directory twice. In the first pass, DirectoryReach uses the
 * geometry by length to decide whether a double-density image holds one side or two. In the
 * second, Reservation uses that decided geometry to find the first entry that covers the whole
 * disk. extract_entry copies an entry's blocks out and zero-fills any it cannot read, while
 * volume_label and lay_label_block build block 0 of a blank image.
 */
#include "floppy/floppy_image.h"

#include <algorithm>
#include <cstddef>

#include "common/printable.h"

namespace floppy {

// dir_max is the directory's bytes over the entry size: 256*4/16 = 64 entries for single density
// (any nonzero SDflag), and 512*4/16 = 128 for double.
FloppyGeometry geometry_for(std::int32_t SDflag) {
  FloppyGeometry geometry;
  geometry.SDflag = SDflag;
  geometry.disk_blocksize = SDflag ? 256 : 512;
  geometry.disk_maxblocks = SDflag ? 350 : max_disk_blocks;
  geometry.dir_max = geometry.disk_blocksize *
                     static_cast<std::int32_t>(directory_blocks) /
                     static_cast<std::int32_t>(entry_size);
  return geometry;
}

FloppyGeometry double_density_geometry(int sides) {
  FloppyGeometry geometry = geometry_for(0);
  // Any `sides` other than 1 gives the two-sided 700 blocks.
  geometry.disk_maxblocks = sides == 1 ? blocks_per_side : max_disk_blocks;
  return geometry;
}

bool geometry_for_full_length(long length, FloppyGeometry& geometry) {
  // Only exact lengths match; on false, `geometry` is left as the caller passed it.
  if (length == full_image_lengths[0])
    geometry = geometry_for(1);
  else if (length == full_image_lengths[1])
    geometry = double_density_geometry(1);
  else if (length == full_image_lengths[2])
    geometry = double_density_geometry(2);
  else
    return false;
  return true;
}

FloppyGeometry geometry_for_length(long length) {
  // The threshold lies between the full single-density length and the smaller double-density one,
  // so a cut single-density image of 50,000 bytes still gets 256-byte blocks; a length of -1 also
  // lands on single density.
  return geometry_for(length <= single_density_max_length ? 1 : 0);
}

FloppyGeometry set_density(std::FILE* nsfile) {
  std::fseek(nsfile, 0, SEEK_END);
  const long length = std::ftell(nsfile);
  std::fseek(nsfile, 0, SEEK_SET);
  return geometry_for_length(length);
}

int get_int16(const unsigned char* bytes) {
  // Low byte first: the bytes 0x2C 0x01 give 300.
  return bytes[0] + 256 * bytes[1];
}

void put_int16(unsigned char* bytes, int value) {
  // The inverse of get_int16 for 0 to 65535: 300 is stored as 0x2C 0x01.
  bytes[0] = static_cast<unsigned char>(value % 256);
  bytes[1] = static_cast<unsigned char>(value / 256);
}

namespace {

bool name_holds(const FloppyDirEntry& entry, std::string_view word) {
  // All eight bytes are searched, padding included, so the word may sit anywhere in the name.
  const std::string_view name(reinterpret_cast<const char*>(entry.name.data()), name_length);
  return name.find(word) != std::string_view::npos;
}

}  // namespace

void Reservation::consider(std::uint32_t at, const FloppyDirEntry& in_use,
                           const FloppyGeometry& geometry) {
  // cpm_names gathers over every entry passed in, even after the reservation is found, while only
  // the first reserving entry is kept.
  cpm_names = cpm_names || name_holds(in_use, "CP/M") || name_holds(in_use, "CPM");
  if (reserved || !is_reserving_entry(in_use, geometry)) return;
  reserved = true;
  index = at;
  entry = in_use;
}

void DirectoryReach::consider(const FloppyDirEntry& in_use) {
  // The furthest block end any entry claims: an entry at block 340 of 20 blocks reaches 360, past
  // one side's 350. side_reserved_ is set by an entry from block 0 that covers at least 350
  // blocks.
  furthest_end_ = std::max(furthest_end_, std::int64_t{in_use.dskadd} + in_use.dsklen);
  side_reserved_ = side_reserved_ || is_reserving_entry(in_use, double_density_geometry(1));
}

FloppyGeometry DirectoryReach::disk_geometry(const FloppyGeometry& density, long length) const {
  const FloppyGeometry single_sided = double_density_geometry(1);
  // Only a double-density image no longer than 179,200 bytes can be single-sided. It is
  // single-sided when a side is reserved or no entry ends past block 350; an entry ending at 360
  // keeps it a cut two-sided disk.
  if (density.SDflag == 0 && length <= full_length(single_sided) &&
      (side_reserved_ || furthest_end_ <= single_sided.disk_maxblocks))
    return single_sided;
  return density;
}

DiskKeeping find_keeping(std::FILE* nsfile, long length) {
  DiskKeeping keeping;
  // The first pass uses the geometry by length, whose 128-entry directory is the same for one side
  // or two. The second pass needs the decided geometry, because a reserving entry must cover that
  // disk's disk_maxblocks.
  const FloppyGeometry density = geometry_for_length(length);
  DirectoryReach reach;
  walk_directory(nsfile, density, [&](const FloppyDirEntry& entry) { reach.consider(entry); });
  keeping.geometry = reach.disk_geometry(density, length);
  walk_directory_indexed(nsfile, density, [&](std::uint32_t index, const FloppyDirEntry& entry) {
    keeping.reservation.consider(index, entry, keeping.geometry);
  });
  return keeping;
}

const char* cpmtools_format(const FloppyGeometry& geometry) {
  // Single density has no cpmtools format, so the advice for it stays all zero bytes, an empty
  // text.
  if (geometry.SDflag) return nullptr;
  return sides(geometry) == 2 ? "mdsad350" : "mdsad175";
}

CpmtoolsAdvice cpmtools_advice(const FloppyGeometry& geometry, const char* image_path,
                               bool escaped) {
  CpmtoolsAdvice advice{};
  const char* format = cpmtools_format(geometry);
  if (format == nullptr) return advice;
  const int used = std::snprintf(advice.text, sizeof advice.text,
                                 ". Read its files with cpmtools: cpmls -f %s ", format);
  // The image path goes after the command text, into whatever room the text array has left.
  char* path = advice.text + used;
  const std::size_t room = sizeof advice.text - static_cast<std::size_t>(used);
  if (escaped)
    kel::escape_bytes(image_path, path, room);
  else
    std::snprintf(path, room, "%s", image_path);
  return advice;
}

namespace {

// The first `length` bytes of the name, without the spaces that pad them.
std::string_view unpadded(const FloppyDirEntry& entry, std::size_t length) {
  while (length > 0 && entry.name[length - 1] == ' ') --length;
  return {reinterpret_cast<const char*>(entry.name.data()), length};
}

}  // namespace

std::string_view stored_name(const FloppyDirEntry& entry) {
  // Only trailing spaces are dropped; zero bytes inside the name stay.
  return unpadded(entry, name_length);
}

std::string_view listed_name(const FloppyDirEntry& entry) {
  // Cut at the first zero byte, then stripped of trailing spaces: "AB", a zero byte and then "CD"
  // give "AB".
  std::size_t length = 0;
  while (length < name_length && entry.name[length] != 0) ++length;
  return unpadded(entry, length);
}

bool entry_in_use(const EntryBuffer& dirbuff) {
  // Only byte 0 is looked at: a record whose name starts with a space is empty, whatever its other
  // bytes hold.
  return dirbuff[entry_field::name] != empty_mark;
}

FloppyDirEntry decode_entry(const EntryBuffer& dirbuff) {
  FloppyDirEntry entry;
  for (std::size_t i = 0; i < name_length; ++i)
    entry.name[i] = dirbuff[entry_field::name + i];
  entry.dskadd = get_int16(&dirbuff[entry_field::dskadd]);
  entry.dsklen = get_int16(&dirbuff[entry_field::dsklen]);
  // Type byte 0x8B gives typ 3, whole_typ 11 and double density.
  entry.typ = dirbuff[entry_field::type] & type_mask;
  entry.whole_typ = dirbuff[entry_field::type] & whole_type_mask;
  entry.double_density = (dirbuff[entry_field::type] & density_flag) != 0;
  entry.goadd = get_int16(&dirbuff[entry_field::goadd]);
  return entry;
}

void encode_entry(const FloppyDirEntry& entry, EntryBuffer& dirbuff) {
  for (std::size_t i = 0; i < name_length; ++i)
    dirbuff[entry_field::name + i] = entry.name[i];
  put_int16(&dirbuff[entry_field::dskadd], entry.dskadd);
  put_int16(&dirbuff[entry_field::dsklen], entry.dsklen);
  // Bit 7 comes only from double_density, whatever typ holds there; bits 0-6 of typ go in as they
  // stand.
  dirbuff[entry_field::type] = static_cast<unsigned char>(
      (entry.typ & ~density_flag) | (entry.double_density ? density_flag : 0));
  put_int16(&dirbuff[entry_field::goadd], entry.goadd);
  dirbuff[entry_field::spare] = blank_byte;
}

bool read_entry(std::FILE* nsfile, std::uint32_t index, EntryBuffer& dirbuff) {
  // A stream may refuse to seek past its end; reading on from where it
  // stands would take another entry's bytes.
  return std::fseek(nsfile, static_cast<long>(index * entry_size), SEEK_SET) == 0 &&
         std::fread(dirbuff.data(), entry_size, 1, nsfile) == 1;
}

void format_listing_line(const FloppyDirEntry& entry, ListingLine& linebuff) {
  std::size_t used = 0;
  // Unlike listed_name, the padding spaces are kept as stored.
  while (used < name_length && entry.name[used] != 0) {
    linebuff[used] = static_cast<char>(entry.name[used]);
    ++used;
  }
  // Shown in single-density blocks: a double-density entry of 10 blocks lists as 20.
  const int length = entry.double_density ? 2 * entry.dsklen : entry.dsklen;
  used += static_cast<std::size_t>(
      std::snprintf(&linebuff[used], linebuff.size() - used, "  %3d  %3d %c %3d ",
                    entry.dskadd, length, entry.double_density ? 'D' : 'S',
                    entry.typ));
  if (entry.typ == 1)
    used += static_cast<std::size_t>(std::snprintf(
        &linebuff[used], linebuff.size() - used, "%04X", entry.goadd));
  linebuff[used] = '\0';
}

void format_host_name(const FloppyDirEntry& entry, HostName& nambuff) {
  std::size_t used = 0;
  // The name stops at its first space or zero byte, so the name "AB CD" contributes only "AB".
  while (used < name_length && entry.name[used] != ' ' && entry.name[used] != 0) {
    nambuff[used] = kel::host_name_byte(entry.name[used]);
    ++used;
  }
  // For example, "PROG" of type 1 with go address 0x0100 becomes PROG_1_0100.
  used += static_cast<std::size_t>(
      std::snprintf(&nambuff[used], nambuff.size() - used, "_%1X",
                    static_cast<unsigned>(entry.typ) & type_mask));
  if (entry.typ == 1)
    std::snprintf(&nambuff[used], nambuff.size() - used, "_%04X",
                  static_cast<unsigned>(entry.goadd) & 0xFFFFu);
}

namespace {

// A block the image does not hold whole is made up with zero bytes, so the
// host file never carries leftovers of the block read before it, which may
// belong to another file.
bool read_block(std::FILE* nsfile, bool positioned, std::size_t blocksize, Block& tmpbuff) {
  // After a failed seek nothing is read, so every block comes out as zero bytes and counts as a
  // failed read.
  const std::size_t got = positioned ? std::fread(tmpbuff.data(), 1, blocksize, nsfile) : 0;
  std::fill(tmpbuff.begin() + static_cast<std::ptrdiff_t>(got),
            tmpbuff.begin() + static_cast<std::ptrdiff_t>(blocksize), 0);
  return got == blocksize;
}

}  // namespace

int blocks_to_extract(const FloppyGeometry& geometry, const FloppyDirEntry& entry) {
  // Only dsklen is compared with the disk. A longer entry is cut to the blocks from dskadd to the
  // disk's end, and never fewer than zero: on 350 blocks, an entry at 340 of 400 gives 10, and one
  // at 360 gives 0.
  if (entry.dsklen <= geometry.disk_maxblocks) return entry.dsklen;
  return std::max(0, geometry.disk_maxblocks - entry.dskadd);
}

bool extract_entry(std::FILE* nsfile, const FloppyGeometry& geometry,
                   const FloppyDirEntry& entry, const char* name, std::FILE* ufile,
                   std::FILE* messages) {
  const int blocksize = geometry.disk_blocksize;
  const auto block_bytes = static_cast<std::size_t>(blocksize);
  const int blocks = blocks_to_extract(geometry, entry);
  // Rounded up to whole kilobytes: 3 blocks of 256 bytes give (768+1023)/1024 = 1K.
  std::fprintf(messages, "\nExtracting File:\t%2dK\t%s",
               (blocks * blocksize + 1023) / 1024, name);
  // Data read after a failed seek would come from the wrong place.
  const bool positioned =
      std::fseek(nsfile, static_cast<long>(entry.dskadd) * blocksize, SEEK_SET) == 0;

  bool copied = true;
  Block tmpbuff{};
  // Every block is written even after a failed read, so the host file keeps its full length and
  // later blocks keep their place.
  for (int block = 0; block < blocks; ++block) {
    if (!read_block(nsfile, positioned, block_bytes, tmpbuff)) {
      std::fprintf(messages, " Faulty read on NS-file %s\n", name);
      copied = false;
    }
    if (std::fwrite(tmpbuff.data(), 1, block_bytes, ufile) != block_bytes) {
      std::fprintf(messages, " Faulty write on Unix-file %s\n", name);
      std::clearerr(ufile);  // told already; the close must not tell it again
      copied = false;
    }
  }
  // The cut made by blocks_to_extract is told once, after the copy.
  if (blocks < entry.dsklen) {
    std::fprintf(messages,
                 " Faulty length on NS-file %s: %d blocks, and the disk has %d; %d written\n",
                 name, entry.dsklen, geometry.disk_maxblocks, blocks);
    copied = false;
  }
  return copied;
}

VolumeLabel volume_label(std::string_view image_path) {
  const std::size_t slash = image_path.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? image_path : image_path.substr(slash + 1);
  VolumeLabel label{};
  label.fill(' ');
  // Names longer than 8 are cut, and shorter ones keep the spaces from fill: "disks/my.disk" gives
  // "my_disk ".
  for (std::size_t i = 0; i < label.size() && i < base.size(); ++i) {
    const char c = base[i];
    const bool awkward = c == ' ' || c == ',' || c == '.' || c == ';';
    label[i] = awkward ? '_' : static_cast<unsigned char>(c);
  }
  return label;
}

void lay_label_block(const FloppyGeometry& geometry, const VolumeLabel& label,
                     Block& block) {
  FloppyDirEntry entry;
  entry.name = label;
  // dskadd stays 0 and the length is the four directory blocks, so is_volume_label holds for this
  // entry; typ and goadd stay 0.
  entry.dsklen = static_cast<int>(directory_blocks);
  entry.double_density = geometry.SDflag == 0;
  EntryBuffer dirbuff{};
  encode_entry(entry, dirbuff);
  // Spaces put the empty mark in byte 0 of every later record; a single-density disk uses only the
  // first 256 bytes.
  block.fill(blank_byte);
  std::copy(dirbuff.begin(), dirbuff.end(), block.begin());
}

}  // namespace floppy
