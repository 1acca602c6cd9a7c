// Putting host files into a floppy image: each file's entry worked out and
// checked against the directory before anything is written, then the data
// copied into free blocks and flushed to the disk ahead of the directory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "floppy/floppy_image.h"
#include "floppy/floppy_update.h"

namespace floppy {

// What the command line says of the files to put; -1 where it is silent.
struct PutOptions {
  bool replace = false;
  bool text = false;  // -a: the host file is text, put as the disk's text
  const char* name = nullptr;
  int typ = -1;    // -1: from the host file's name
  int goadd = -1;  // -1: from the name for type 1, else the length
};

// A host file on its way in, open from the checks until its data are copied.
struct Incoming {
  const char* path = nullptr;
  std::string_view name;
  std::FILE* ufile = nullptr;
  long size = 0;  // as it goes on the disk: converted, where it is text
  bool text = false;
  FloppyDirEntry entry;
  // A data file put over one it fits in keeps the old file's run, its blocks
  // past the new data spaces; `data_blocks` are those the data take.
  bool keeps_place = false;
  int data_blocks = 0;
};

// Works out the entry for one host file, checks it against the directory as
// changed so far (and the files `earlier` of the run), and lays it into the
// directory in memory. Returns 0 where it can go in; where it can't, prints
// why and returns the run's status: 2 where the host file can't be opened or
// read, 1 for any other refusal.
int plan(const PutOptions& options, const char* image_path, Directory& directory,
          BlockMap& blocks, const Incoming* earlier, Incoming& in);

// Copies every planned file into its run, the last block padded with zero
// bytes (with spaces, for a file that keeps its place), and flushes the data to the disk; each host file must still hold
// just what it held when it was planned. Prints why and returns false where a
// copy failed; the directory on the disk is then unchanged.
bool copy_all(std::FILE* nsfile, const FloppyGeometry& geometry, const Incoming* incoming,
              std::size_t count, const char* image_path);

}  // namespace floppy
