#include "module/emoji/sticker_catalog.h"

#include <gtest/gtest.h>

#include "app/app_paths.h"

namespace {

using vel_comp::sticker::GetStickerPath;

TEST(StickerCatalogTest, NamesTheShippedPicturesOnly) {
  EXPECT_EQ(L"mochi001", vel_comp::sticker::StickerName(L"mochi", 1));
  EXPECT_EQ(L"kumo012", vel_comp::sticker::StickerName(L"kumo", 12));
  // Both catalogs ship with the program.
  EXPECT_EQ(GetAppDirectory() + L"res\\stickers\\mochi\\mochi001.png", GetStickerPath(L"mochi", L"mochi001"));
  EXPECT_EQ(GetAppDirectory() + L"res\\stickers\\kumo\\kumo008.png", GetStickerPath(L"kumo", L"kumo008"));

  // What a message may name instead: everything else shows the fallback.
  const struct {
    const wchar_t* catalog;
    const wchar_t* name;
  } refused[] = {
      {L"mochi", L"mochi999"},        // no such picture
      {L"mochi", L"kumo001"},         // another catalog's name
      {L"mochi", L"mochi01"},         // not three digits
      {L"mochi", L"mochi0001"},
      {L"mochi", L"mochi00a"},
      {L"nothing", L"nothing001"},    // no such catalog
      {L"", L"001"},
      {L"..", L"..001"},              // out of the folder
      {L"mochi\\..\\kumo", L"mochi\\..\\kumo001"},
      {L"C:", L"C:001"},
      {L"mochi/", L"mochi/001"},
      {L"MOCHI", L"MOCHI001"},        // names are exact (the file system is not)
      {L"\x6d4b\x8bd5", L"\x6d4b\x8bd5" L"001"},
  };
  for (const auto& r : refused)
    EXPECT_EQ(L"", GetStickerPath(r.catalog, r.name)) << r.name;
}

}  // namespace
