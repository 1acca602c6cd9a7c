// The BASIC program module: each rule of crunching and listing as one row of
// typed text, stored record and listed text.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "basic/cruncher.h"
#include "basic/lister.h"
#include "basic/program.h"
#include "tests/support/basic_rows.h"

namespace {

TEST(BasicModule, EachRuleCrunchesAndListsAsTheInterpreterDoes) {
  for (const auto& row : kel_test::basic_rows()) {
    SCOPED_TRACE(row.typed);
    basic::CrunchedLine crunched;
    ASSERT_EQ(basic::crunch_line(row.typed, crunched).refusal, basic::Refusal::none);
    std::array<unsigned char, basic::longest_record> record{};
    const std::size_t length = basic::put_record(crunched.number, crunched.bytes(), record, 0);
    EXPECT_EQ(std::string(record.begin(), record.begin() + length), kel_test::bytes_of(row.stored));

    basic::ListedLine text{};
    const basic::Listed listed = basic::list_line({crunched.number, crunched.bytes()}, text);
    EXPECT_EQ(std::string(text.data(), listed.length), row.listed);
  }
}

}  // namespace
