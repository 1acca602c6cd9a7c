/*
 * Packs an image held in memory in three steps. check_packable refuses a disk that has a reserving
 * entry or any kelcheck error. plan_pack works out each file's new first block from the directory
 * bytes alone. apply_pack then moves the data and rewrites those entries, so it must be given the
 * same image the plan was made from.
 */
#include "floppy/floppy_pack.h"

#include <algorithm>
#include <cstring>

#include "floppy/floppy_check.h"

namespace floppy {

namespace {

// The index times entry_size is the record's offset from the start of the image, where the
// directory lies.
EntryBuffer record_at(const unsigned char* image, std::uint32_t index) {
  EntryBuffer record{};
  std::memcpy(record.data(), image + index * entry_size, entry_size);
  return record;
}

}  // namespace

PackRefusal check_packable(std::FILE* nsfile, long length, const unsigned char* image,
                           const FloppyGeometry& geometry) {
  PackRefusal refusal;
  Reservation reservation;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(geometry.dir_max); ++i) {
    const EntryBuffer record = record_at(image, i);
    if (entry_in_use(record)) reservation.consider(i, decode_entry(record), geometry);
  }
  // The reservation returns on its own, so that refusal carries no problem text.
  if (reservation.reserved) {
    refusal.kept = reservation;
    refusal.refused = true;
    return refusal;
  }
  // The error count comes from the file on nsfile, not from the bytes in `image`.
  const CheckCounts counts = count_findings(nsfile, length);
  if (counts.errors > 0) {
    std::snprintf(refusal.problem, sizeof refusal.problem, "%s", counts.first_error);
    refusal.refused = true;
  }
  return refusal;
}

PackPlan plan_pack(const unsigned char* image, const FloppyGeometry& geometry) {
  std::array<PackMove, max_dir_entries> files{};
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(geometry.dir_max); ++i) {
    const EntryBuffer record = record_at(image, i);
    if (!entry_in_use(record)) continue;
    const FloppyDirEntry entry = decode_entry(record);
    // Volume labels and empty entries have no data to move, and their entries stay as they are.
    if (is_volume_label(entry) || entry.dsklen == 0) continue;
    PackMove& file = files[count++];
    file.index = i;
    file.from = entry.dskadd;
    file.dsklen = entry.dsklen;
    file.name = entry.name;
    file.name_size = listed_name(entry).size();
  }
  std::sort(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count),
            [](const PackMove& a, const PackMove& b) {
              return a.from != b.from ? a.from < b.from : a.index < b.index;
            });

  PackPlan plan;
  // With next starting at 4 and files at 10 (3 blocks) and 20 (5 blocks), they get 4 and 7, and
  // free_from becomes 12. A file already at its place gets no move.
  int next = static_cast<int>(directory_blocks);
  for (std::size_t k = 0; k < count; ++k) {
    PackMove& file = files[k];
    file.to = next;
    next += file.dsklen;
    if (file.to != file.from) plan.moves[plan.count++] = file;
  }
  plan.free_from = next;
  // Clamped at zero where the files would reach past the disk's last block.
  plan.free_blocks = std::max(geometry.disk_maxblocks - next, 0);
  return plan;
}

void apply_pack(unsigned char* image, const FloppyGeometry& geometry, const PackPlan& plan) {
  const auto block_size = static_cast<std::size_t>(geometry.disk_blocksize);
  const long blocks = geometry.disk_maxblocks;
  for (std::size_t k = 0; k < plan.count; ++k) {
    const PackMove& move = plan.moves[k];
    if (move.from < 0 || move.to < 0 || long{move.from} + move.dsklen > blocks ||
        long{move.to} + move.dsklen > blocks)
      continue;
    // A file only ever moves down, onto blocks that lie before its own or
    // overlap them: memmove copies such a run correctly.
    std::memmove(image + static_cast<std::size_t>(move.to) * block_size,
                 image + static_cast<std::size_t>(move.from) * block_size,
                 static_cast<std::size_t>(move.dsklen) * block_size);
    // Writes the new first block into the entry's dskadd field in the image's directory.
    put_int16(image + move.index * entry_size + entry_field::dskadd, move.to);
  }
  if (plan.free_from < blocks)
    std::memset(image + static_cast<std::size_t>(plan.free_from) * block_size, blank_byte,
                static_cast<std::size_t>(blocks - plan.free_from) * block_size);
}

}  // namespace floppy
