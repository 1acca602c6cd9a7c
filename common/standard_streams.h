// Standard output that can't lose a message unnoticed. Every tool calls
// open_standard_streams first thing in main and leaves through finish (or
// quit), so that a listing written to a full disk or a closed pipe ends with
// a complaint on standard error and a failing status instead of success.
#pragma once

namespace kel {

// Keeps descriptors 0 to 2 occupied (a closed one gets /dev/null, read-only),
// so that no image or host file opened later can take the place of standard
// output or standard error and receive the tool's messages. `program` names
// the tool in the write-error message.
void open_standard_streams(const char* program);

// Flushes and closes standard output. If anything written to it failed, now
// or earlier, prints "PROGRAM: write error on standard output: REASON" on
// standard error and returns 1 where `status` was 0; a non-zero status stays.
// The reason is that of the first write or flush that failed.
int finish(int status);

// Flushes standard output now, so that what was written to it comes before
// a message on standard error. A failure is kept, and finish tells its
// reason: a later flush has nothing left to write and no reason to give.
void flush_standard_output();

// The name given to open_standard_streams, for messages.
const char* program_name();

// finish, then exit with its status.
[[noreturn]] void quit(int status);

}  // namespace kel
