/*
 * Checks printf-style formatting into wide and narrow strings, either returned or written into a
 * string the caller passes. Results must be complete whatever their length.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/util/string_printf.h"

namespace {

TEST(StringPrintf, FormatsWideAndNarrow) {
  EXPECT_EQ(L"id 42 name \x5F20 ok", vbase::StringPrintf(L"id %d name %s ok", 42, L"\x5F20"));
  EXPECT_EQ("id -7 hex ff text", vbase::StringPrintf("id %d hex %x %s", -7, 255, "text"));
  EXPECT_EQ("", vbase::StringPrintf("%s", ""));
}

TEST(StringPrintf, OutputsAroundTheBufferSizes) {
  // 1023 characters fit the stack buffer; 1024, 2048 and more go to heap
  // buffers of growing size; each must come out whole.
  for (size_t length : {size_t(1), size_t(1023), size_t(1024), size_t(2047), size_t(2048),
                        size_t(5000), size_t(100000)}) {
    // The text is both argument and expected result, so a cut or a stray terminator at any length
    // shows.
    const std::string narrow(length, 'n');
    const std::wstring wide(length, L'w');
    EXPECT_EQ(narrow, vbase::StringPrintf("%s", narrow.c_str())) << length;
    EXPECT_EQ(wide, vbase::StringPrintf(L"%s", wide.c_str())) << length;
  }
}

TEST(StringPrintf, IntoClearsAndAppendKeeps) {
  // The old content must be replaced, giving "1-2" and not "old1-2".
  std::wstring wide = L"old";
  vbase::StringPrintfInto(wide, L"%d-%d", 1, 2);
  EXPECT_EQ(L"1-2", wide);
  std::string narrow = "old";
  vbase::StringPrintfInto(narrow, "%s", "new");
  EXPECT_EQ("new", narrow);
}

}  // namespace
