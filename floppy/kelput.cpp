// kelput: put host files into a North Star DOS floppy image, each as one run
// of blocks with an entry of its own; all of them go in, or none does.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_update.h"

namespace {

[[noreturn]] void usage() {
  std::puts("USAGE: kelput [-f] [-n name] [-t type] [-g address] "
            "<nsdos-disk-image filename> <file>...");
  kel::quit(1);
}

struct Options {
  bool replace = false;
  const char* name = nullptr;
  int typ = -1;    // -1: from the host file's name
  int goadd = -1;  // -1: from the name for type 1, else the length
};

// The whole word as a number of up to `digits` digits of `base`, or -1.
int parse_number(const char* word, int base, std::size_t digits) {
  const std::size_t size = std::strlen(word);
  if (size == 0 || size > digits) return -1;
  int value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = word[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : base;
    if (digit >= base) return -1;
    value = value * base + digit;
  }
  return value;
}

void parse_options(int argc, char* argv[], Options& options) {
  for (int option; (option = getopt(argc, argv, "fn:t:g:")) != -1;) {
    switch (option) {
      case 'f':
        options.replace = true;
        break;
      case 'n':
        options.name = optarg;
        break;
      case 't':
        options.typ = parse_number(optarg, 10, 3);
        if (options.typ < 0 || options.typ > 127) {
          std::printf("Bad type %s: a type is a number from 0 to 127.\n", optarg);
          kel::quit(1);
        }
        break;
      case 'g':
        options.goadd = parse_number(optarg, 16, 4);
        if (options.goadd < 0) {
          std::printf("Bad go address %s: a go address is 0 to FFFF, in hex.\n", optarg);
          kel::quit(1);
        }
        break;
      default:  // getopt has named the letter on stderr
        usage();
    }
  }
}

// A host file on its way in, open from the checks until its data are copied.
struct Incoming {
  const char* path = nullptr;
  std::string_view name;
  std::FILE* ufile = nullptr;
  long size = 0;
  floppy::FloppyDirEntry entry;
};

// A whole read, so that a file that can't be read is found before anything
// is written; it stops past `limit` bytes, more than any disk holds, and
// leaves the stream at its start.
bool measure(std::FILE* ufile, long limit, long& size) {
  floppy::Block tmpbuff{};
  size = 0;
  for (std::size_t got; size <= limit &&
                        (got = std::fread(tmpbuff.data(), 1, tmpbuff.size(), ufile)) > 0;)
    size += static_cast<long>(got);
  const bool read = std::ferror(ufile) == 0;
  std::rewind(ufile);
  return read;
}

std::uint32_t slot_for(const floppy::Directory& directory, std::string_view name, bool replace) {
  for (std::uint32_t i = 0; i < directory.entries(); ++i) {
    const floppy::EntryBuffer record = directory.record(i);
    if (replace ? floppy::names_file(record, name) : !floppy::entry_in_use(record)) return i;
  }
  return directory.entries();
}

// Works out the entry for one host file, checks it against the directory as
// changed so far, and lays it into the directory in memory. Prints why and
// returns false where the file can't go in.
bool plan(const Options& options, const char* image_path, floppy::Directory& directory,
          floppy::BlockMap& blocks, const Incoming* earlier, Incoming& in) {
  const char* slash = std::strrchr(in.path, '/');
  const floppy::HostNameParts parts = floppy::parse_host_name(slash ? slash + 1 : in.path);
  const std::string_view name = options.name ? options.name : parts.name;
  const int typ = options.typ >= 0 ? options.typ : parts.typ;
  const int name_len = static_cast<int>(name.size());
  if (!floppy::valid_name(name)) {
    std::printf("Bad name %.*s for %s: a name is 1 to 8 characters, with no space and no ','.\n",
                name_len, name.data(), in.path);
    return false;
  }
  const bool has_goadd = (typ & floppy::type_mask) == 1;
  if (has_goadd && options.goadd < 0 && !parts.has_goadd) {
    std::printf("No go address for %s: a type 1 file takes it from a name NAME_1_GGGG or "
                "from -g.\n", in.path);
    return false;
  }
  for (const Incoming* other = earlier; other != &in; ++other)
    if (other->name == name) {
      std::printf("Two files would be named %.*s: %s and %s.\n", name_len, name.data(),
                  other->path, in.path);
      return false;
    }
  const bool on_disk = slot_for(directory, name, true) < directory.entries();
  if (on_disk && !options.replace) {
    std::printf("%.*s is on %s already; -f replaces it.\n", name_len, name.data(), image_path);
    return false;
  }
  const std::uint32_t slot = slot_for(directory, name, on_disk);
  if (slot == directory.entries()) {
    std::printf("No free directory entry for %s on %s.\n", in.path, image_path);
    return false;
  }
  const long blocksize = directory.geometry.disk_blocksize;
  in.ufile = kel::open_image(in.path, "rb");
  if (in.ufile == nullptr ||
      !measure(in.ufile, blocksize * directory.geometry.disk_maxblocks, in.size)) {
    std::printf("Can't read %s.\n", in.path);
    return false;
  }
  const long dsklen = (in.size + blocksize - 1) / blocksize;
  const int dskadd = dsklen > directory.geometry.disk_maxblocks
                         ? -1 : blocks.place(static_cast<int>(dsklen));
  if (dskadd < 0) {
    std::printf("No room for %s on %s: it takes %ld block%s, and no free run is that long.\n",
                in.path, image_path, dsklen, dsklen == 1 ? "" : "s");
    return false;
  }

  in.name = name;
  in.entry.name = floppy::padded_name(name);
  in.entry.dskadd = dskadd;
  in.entry.dsklen = static_cast<int>(dsklen);
  in.entry.typ = typ;
  in.entry.double_density = directory.geometry.SDflag == 0;
  in.entry.goadd = options.goadd >= 0 ? options.goadd
                   : has_goadd      ? parts.goadd
                                    : floppy::length_in_pages(in.size);
  blocks.mark(in.entry.dskadd, in.entry.dsklen);
  // Further entries of the same name go too, so that the name is left once.
  for (std::uint32_t i = slot; on_disk && i < directory.entries(); ++i)
    if (floppy::names_file(directory.record(i), name)) directory.blank(i);
  floppy::EntryBuffer record{};
  floppy::encode_entry(in.entry, record);
  directory.set_record(slot, record);
  return true;
}

enum class Copy { done, unreadable, unwritable };

// Copies one host file into its run, the last block padded with zero bytes;
// the file must still hold just what it held when it was measured.
Copy copy(std::FILE* nsfile, const floppy::FloppyGeometry& geometry, const Incoming& in) {
  const auto blocksize = static_cast<std::size_t>(geometry.disk_blocksize);
  if (std::fseek(nsfile, static_cast<long>(in.entry.dskadd) * geometry.disk_blocksize,
                 SEEK_SET) != 0)
    return Copy::unwritable;
  floppy::Block tmpbuff{};
  long total = 0;
  for (int block = 0; block < in.entry.dsklen; ++block) {
    tmpbuff.fill(0);
    total += static_cast<long>(std::fread(tmpbuff.data(), 1, blocksize, in.ufile));
    if (std::fwrite(tmpbuff.data(), 1, blocksize, nsfile) != blocksize) return Copy::unwritable;
  }
  const bool same = total == in.size && std::fgetc(in.ufile) == EOF && !std::ferror(in.ufile);
  return same ? Copy::done : Copy::unreadable;
}

// Data first, into blocks no entry uses, and through to the disk before the
// directory that names them is written.
bool copy_all(std::FILE* nsfile, const floppy::FloppyGeometry& geometry,
              const Incoming* incoming, std::size_t count, const char* image_path) {
  Copy copied = Copy::done;
  for (std::size_t k = 0; k < count && copied == Copy::done; ++k) {
    copied = copy(nsfile, geometry, incoming[k]);
    if (copied == Copy::unreadable)
      std::printf("Can't read %s; the directory of %s is unchanged.\n", incoming[k].path,
                  image_path);
  }
  if (copied == Copy::done && !floppy::sync_image(nsfile)) copied = Copy::unwritable;
  if (copied == Copy::unwritable)
    std::printf("Can't write %s; its directory is unchanged.\n", image_path);
  return copied == Copy::done;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelput");
  Options options;
  parse_options(argc, argv, options);
  const int files = argc - optind - 1;
  if (files < 1 || (options.name != nullptr && files > 1)) usage();
  const char* image_path = argv[optind];

  std::FILE* nsfile = nullptr;
  floppy::Directory directory;
  long length = 0;
  const floppy::OpenStatus opened =
      floppy::open_for_update(image_path, nsfile, directory, length);
  if (opened != floppy::OpenStatus::opened) {
    floppy::report_open_failure(opened, image_path, length);
    return kel::finish(1);
  }

  // The old files' blocks stay taken until the new directory is written, so
  // a run stopped half way leaves every one of them whole.
  floppy::BlockMap blocks(directory);
  std::array<Incoming, floppy::directory_blocks * floppy::max_blocksize / floppy::entry_size>
      incoming{};
  const auto count = static_cast<std::size_t>(files);
  for (std::size_t k = 0; k < count; ++k) {
    const char* path = argv[optind + 1 + static_cast<int>(k)];
    if (k == incoming.size()) {
      std::printf("No free directory entry for %s on %s.\n", path, image_path);
      return kel::finish(1);
    }
    incoming[k].path = path;
    if (!plan(options, image_path, directory, blocks, incoming.data(), incoming[k]))
      return kel::finish(1);
  }

  if (!copy_all(nsfile, directory.geometry, incoming.data(), count, image_path))
    return kel::finish(1);
  if (!floppy::write_directory(nsfile, directory)) {
    std::printf("Can't write the directory of %s.\n", image_path);
    return kel::finish(1);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const Incoming& in = incoming[k];
    std::printf("Put %s as %.*s, type %d, %d block%s from block %d.\n", in.path,
                static_cast<int>(in.name.size()), in.name.data(), in.entry.typ,
                in.entry.dsklen, in.entry.dsklen == 1 ? "" : "s", in.entry.dskadd);
  }
  return kel::finish(0);
}
