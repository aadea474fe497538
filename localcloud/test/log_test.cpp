// What the service's log makes of texts that came from requests.
#include <gtest/gtest.h>

#include "localcloud/service/log.h"

namespace localcloud {
namespace {

TEST(LogTest, RequestTextCanNeitherBreakALineNorHidePartOfAName) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"student01", "student01"},
      {"老师", "老师"},                                              // valid UTF-8 stays readable
      {"a\nb\r\tc", "a\\nb\\r\\tc"},                                  // line breaks cannot start a line
      {std::string("bob\0evil", 8), "bob\\x00evil"},                  // a NUL cannot cut the name
      {"a\x1b[2Jb\x7f", "a\\x1b[2Jb\\x7f"},                           // terminal escapes
      {"back\\x0a", "back\\\\x0a"},                                    // an escape-lookalike stays distinct
      {"\xff\xfe" "a\xc3", "\\xff\\xfea\\xc3"},                         // invalid and truncated UTF-8
      {"\xc0\xaf", "\\xc0\\xaf"},                                      // overlong form of '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                             // a lone surrogate
      {"x\xc2\x85y", "x\\u{0085}y"},                                   // NEL, a C1 line break
      {"a\xe2\x80\xa8" "b", "a\\u{2028}b"},                            // line separator
      {"evil\xe2\x80\xae" "10tne", "evil\\u{202e}10tne"},              // right-to-left override
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(EscapeForLog(c.in), c.out);
  }
}

}  // namespace
}  // namespace localcloud
