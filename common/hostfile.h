// Host-side file handling shared by all the tools: opening an image so that a
// directory is never mistaken for an empty disk, telling whether a path names a
// file that is already open, and closing an output so that a late write error
// is not lost.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kel {

// fopen, except that a path naming a directory fails like a missing file,
// with errno EISDIR.
// fopen itself succeeds on a directory and only the reads fail afterwards,
// which would make a directory look like an empty image.
std::FILE* open_image(const char* path, const char* mode);

// True when no one may write the file (it has no write permission bit), as
// a floppy's write-protect tab: the tools that change an image honour it even
// where the system would let the caller (root) write it.
bool write_protected(std::FILE* file);

// True when the file at `path` exists and is write-protected as above, or
// the caller may not write it.
bool write_protected(const char* path);

// True when `path` names the very file that `open_file` is open on (same
// device and inode), whether through the same spelling, another path, a
// symbolic link or a hard link. False when `path` does not exist.
bool names_same_file(std::FILE* open_file, const char* path);

// Creates the host file `name` afresh for writing, as tar does: a file of
// that name is removed first and the new one made by an exclusive create
// that follows no link, so that neither the file a symbolic link names nor
// another hard link of the old file is ever written. Null, with errno set,
// where the name can't be removed (EISDIR for a directory) or the file can't
// be made.
std::FILE* create_host_file(const char* name);

// The length of an open file, by seeking to its end and back to offset 0; 0
// when it can't be told.
long stream_length(std::FILE* file);

// Tells on `out` that a file can't be opened, read or written, as
// "PROGRAM: can't VERB PATH: REASON" and a newline.
void tell_cant(std::FILE* out, const char* verb, const char* path, const char* reason);

// The reason for the last failed call, for tell_cant; a failure that set no
// errno is given as an input/output error.
const char* reason_of(int error);

// Flushes and closes an output stream; false if any write to it failed,
// including one that only shows when the buffer is flushed.
bool close_output(std::FILE* file);

}  // namespace kel
