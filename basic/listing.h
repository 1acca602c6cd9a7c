// A listing read back into a program, line by line, as typing it would
// store it: kelsave's reading of a listing, which kelrun shares so that a
// listing it runs is refused where kelsave would refuse it.
#pragma once

#include <cstdio>

#include "basic/cruncher.h"

namespace basic {

// Why a listing was not taken: the line of the text (from 1) and the reason.
struct ListingRefusal {
  long line = 0;
  ReasonText reason{};
  bool first_without_number = false;  // no line number, and no line taken before
};

enum class ListingEnd { read, read_error, refused };

// Crunches every line of `text` into `program`; blank lines are passed over.
// `given` (may be null) is told each line's number and text line, in order.
ListingEnd read_listing(std::FILE* text, ProgramAssembler& program, ListingRefusal& refusal,
                        void (*given)(unsigned number, long text_line) = nullptr);

}  // namespace basic
