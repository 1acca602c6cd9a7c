#include "floppy/floppy_put.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"
#include "floppy/floppy_text.h"

namespace floppy {
namespace {

// The bytes a host file puts on the disk: the file as it is or, for text,
// converted to the disk's form.
class Source {
 public:
  Source(std::FILE* ufile, bool text) : ufile_(ufile), text_(text), converted_(ufile) {}
  std::size_t read(unsigned char* out, std::size_t size) {
    return text_ ? converted_.read(out, size) : std::fread(out, 1, size, ufile_);
  }
  bool met_end_mark() const { return converted_.met_end_mark(); }

 private:
  std::FILE* ufile_;
  bool text_;
  TextToDisk converted_;
};

constexpr auto largest_disk_bytes = static_cast<std::size_t>(full_image_lengths.back());

// Host files that can't be read twice (a pipe, a terminal, a device) are
// read once, whole, into memory and put from there. They share one buffer of
// the largest disk's size and a byte more: what does not fit in it does not
// fit on the disk beside the files before it either, and its size then tells
// so.
class Spool {
 public:
  // A stream over what `in` holds, up to the disk's `disk_bytes` and one byte
  // more; `in` itself is closed, unless it is standard input. Null, with
  // errno set, where a read failed.
  std::FILE* hold(std::FILE* in, std::size_t disk_bytes) {
    const std::size_t limit = std::min(disk_bytes + 1, bytes_.size());
    const std::size_t room = used_ < limit ? limit - used_ : 0;
    unsigned char* start = bytes_.data() + used_;
    errno = 0;
    const std::size_t got = std::fread(start, 1, room, in);
    const int error = std::ferror(in) ? errno : 0;
    if (in != stdin) std::fclose(in);
    if (error != 0) {
      errno = error;
      return nullptr;
    }
    used_ += got;
    // fmemopen can't read from an empty buffer in every C library; one byte
    // that the stream is told not to hold will do.
    return fmemopen(got > 0 ? start : empty_.data(), got, "rb");
  }

 private:
  std::array<unsigned char, largest_disk_bytes + 1> bytes_{};
  std::array<unsigned char, 1> empty_{};
  std::size_t used_ = 0;
};

Spool spool;

constexpr std::string_view standard_input = "-";

// True for a regular file, which is read once to be measured and again to be
// copied.
bool readable_twice(std::FILE* file) {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

// The host file `in.path` open for reading twice; told and null where it
// can't be opened or read.
std::FILE* open_source(const Incoming& in, long disk_bytes) {
  const bool from_stdin = in.path == standard_input;
  std::FILE* file = from_stdin ? stdin : kel::open_image(in.path, "rb");
  if (file == nullptr) {
    kel::tell_cant(stdout, "open", in.path, kel::reason_of(errno));
    return nullptr;
  }
  if (!from_stdin && readable_twice(file)) return file;
  file = spool.hold(file, static_cast<std::size_t>(disk_bytes));
  if (file == nullptr) kel::tell_cant(stdout, "read", in.path, kel::reason_of(errno));
  return file;
}

enum class Measured { read, unreadable, holds_end_mark };

// A whole read, so that a file that can't be read is found before anything
// is written; it stops past `limit` bytes, more than any disk holds, and
// leaves the stream at its start.
Measured measure(std::FILE* ufile, bool text, long limit, long& size) {
  Source source(ufile, text);
  Block tmpbuff{};
  size = 0;
  for (std::size_t got;
       size <= limit && (got = source.read(tmpbuff.data(), tmpbuff.size())) > 0;)
    size += static_cast<long>(got);
  const bool read = std::ferror(ufile) == 0;
  std::rewind(ufile);
  if (!read) return Measured::unreadable;
  return source.met_end_mark() ? Measured::holds_end_mark : Measured::read;
}

std::uint32_t slot_for(const Directory& directory, std::string_view name, bool replace) {
  for (std::uint32_t i = 0; i < directory.entries(); ++i) {
    const EntryBuffer record = directory.record(i);
    if (replace ? names_file(record, name) : !entry_in_use(record)) return i;
  }
  return directory.entries();
}

constexpr int data_file_type = 3;

// A data file replaced by one that fits in its blocks keeps them: the
// interpreter never makes a data file larger, so a program that appends to
// it, or reads it by its slots, finds the room it had.
bool keeps_old_run(const Directory& directory, std::uint32_t slot, int typ, long dsklen,
                   FloppyDirEntry& old) {
  old = decode_entry(directory.record(slot));
  const int first = static_cast<int>(directory_blocks);
  return typ == data_file_type && old.whole_typ == data_file_type && dsklen <= old.dsklen &&
         old.dskadd >= first && old.dskadd + old.dsklen <= directory.geometry.disk_maxblocks;
}

}  // namespace

int plan(const PutOptions& options, const char* image_path, Directory& directory,
         BlockMap& blocks, const Incoming* earlier, Incoming& in) {
  constexpr int refused = 1;
  constexpr int unreadable = 2;
  const char* slash = std::strrchr(in.path, '/');
  const HostNameParts parts = parse_host_name(slash ? slash + 1 : in.path);
  if (in.path == standard_input && options.name == nullptr) {
    std::printf("%s: no name for standard input (-): give it one with -n NAME\n",
                kel::program_name());
    return refused;
  }
  const std::string_view name = options.name ? options.name : parts.name;
  const int typ = options.typ >= 0 ? options.typ : parts.typ;
  const int name_len = static_cast<int>(name.size());
  if (const char* fault = name_fault(name)) {
    std::printf("%s: bad name \"", kel::program_name());
    kel::put_image_bytes(stdout, name);
    std::printf("\" for %s: %s\n", in.path, fault);
    return refused;
  }
  const bool has_goadd = (typ & type_mask) == 1;
  if (has_goadd && options.goadd < 0 && !parts.has_goadd) {
    std::printf("%s: no go address for %s: a type 1 file takes it from a name NAME_1_GGGG or "
                "from -g\n", kel::program_name(), in.path);
    return refused;
  }
  for (const Incoming* other = earlier; other != &in; ++other)
    if (other->name == name) {
      std::printf("%s: two files would be named \"%.*s\": %s and %s\n", kel::program_name(),
                  name_len, name.data(),
                  other->path, in.path);
      return refused;
    }
  const bool on_disk = slot_for(directory, name, true) < directory.entries();
  if (on_disk && !options.replace) {
    std::printf("%s: \"%.*s\" is on %s already; -f replaces it\n", kel::program_name(), name_len,
                name.data(), image_path);
    return refused;
  }
  const std::uint32_t slot = slot_for(directory, name, on_disk);
  if (slot == directory.entries()) {
    std::printf("%s: no free directory entry for %s on %s\n", kel::program_name(), in.path,
                image_path);
    return refused;
  }
  const long blocksize = directory.geometry.disk_blocksize;
  in.ufile = open_source(in, full_length(directory.geometry));
  if (in.ufile == nullptr) return unreadable;
  errno = 0;
  const Measured measured =
      measure(in.ufile, options.text, blocksize * directory.geometry.disk_maxblocks, in.size);
  if (measured == Measured::unreadable) {
    kel::tell_cant(stdout, "read", in.path, kel::reason_of(errno));
    return unreadable;
  }
  if (measured == Measured::holds_end_mark) {
    std::printf("%s: can't put %s as text: it holds a ^Z, which would end the text there\n",
                kel::program_name(),
                in.path);
    return refused;
  }
  in.text = options.text;
  const long dsklen = (in.size + blocksize - 1) / blocksize;
  FloppyDirEntry old;
  in.keeps_place = on_disk && keeps_old_run(directory, slot, typ, dsklen, old);
  const int dskadd = in.keeps_place ? old.dskadd
                     : dsklen > directory.geometry.disk_maxblocks
                         ? -1 : blocks.place(static_cast<int>(dsklen));
  if (dskadd < 0) {
    std::printf("%s: no room for %s on %s: it takes %ld block%s, and no free run is that long\n",
                kel::program_name(), in.path, image_path, dsklen, dsklen == 1 ? "" : "s");
    return refused;
  }

  in.name = name;
  in.entry.name = padded_name(name);
  in.entry.dskadd = dskadd;
  in.entry.dsklen = in.keeps_place ? old.dsklen : static_cast<int>(dsklen);
  in.data_blocks = static_cast<int>(dsklen);
  in.entry.typ = typ;
  in.entry.double_density = directory.geometry.SDflag == 0;
  in.entry.goadd = options.goadd >= 0 ? options.goadd
                   : has_goadd      ? parts.goadd
                   : in.keeps_place ? old.goadd
                                    : length_in_pages(in.size);
  blocks.mark(in.entry.dskadd, in.entry.dsklen);
  // Further entries of the same name go too, so that the name is left once.
  for (std::uint32_t i = slot; on_disk && i < directory.entries(); ++i)
    if (names_file(directory.record(i), name)) directory.blank(i);
  EntryBuffer record{};
  encode_entry(in.entry, record);
  directory.set_record(slot, record);
  return 0;
}


// Copies one host file into its run, the last block padded with zero bytes;
// the file must still hold just what it held when it was measured.
namespace {

enum class Copy { done, unreadable, unwritable };

Copy copy(std::FILE* nsfile, const FloppyGeometry& geometry, const Incoming& in) {
  const auto blocksize = static_cast<std::size_t>(geometry.disk_blocksize);
  if (std::fseek(nsfile, static_cast<long>(in.entry.dskadd) * geometry.disk_blocksize,
                 SEEK_SET) != 0)
    return Copy::unwritable;
  Source source(in.ufile, in.text);
  Block tmpbuff{};
  long total = 0;
  // Spaces, as on a blank disk and past the data kelsave -d writes, where a
  // data file keeps blocks its new data do not reach.
  const unsigned char pad = in.keeps_place ? ' ' : 0;
  for (int block = 0; block < in.entry.dsklen; ++block) {
    tmpbuff.fill(pad);
    total += static_cast<long>(source.read(tmpbuff.data(), blocksize));
    if (std::fwrite(tmpbuff.data(), 1, blocksize, nsfile) != blocksize) return Copy::unwritable;
  }
  unsigned char more = 0;
  const bool same = total == in.size && source.read(&more, 1) == 0 && !std::ferror(in.ufile);
  return same ? Copy::done : Copy::unreadable;
}

}  // namespace

// Data first, into blocks no entry uses, and through to the disk before the
// directory that names them is written.
bool copy_all(std::FILE* nsfile, const FloppyGeometry& geometry,
              const Incoming* incoming, std::size_t count, const char* image_path) {
  Copy copied = Copy::done;
  errno = 0;
  for (std::size_t k = 0; k < count && copied == Copy::done; ++k) {
    copied = copy(nsfile, geometry, incoming[k]);
    if (copied == Copy::unreadable)
      std::printf("%s: can't read %s: it no longer holds what was checked; the directory of %s "
                  "is unchanged\n", kel::program_name(), incoming[k].path, image_path);
  }
  if (copied == Copy::done && !sync_image(nsfile)) copied = Copy::unwritable;
  if (copied == Copy::unwritable)
    std::printf("%s: can't write %s: %s; its directory is unchanged\n", kel::program_name(),
                image_path, kel::reason_of(errno));
  return copied == Copy::done;
}

}  // namespace floppy
