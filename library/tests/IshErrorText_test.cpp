// The result-code texts: 31 slots with words, 20 left empty.
#include <gtest/gtest.h>

#include <set>

#include "library/IshErrorText.h"
#include "platform/testing/QtPrinters.h"

namespace {

TEST(IshErrorText, FillsTheSlotsOfItsCodesAndLeavesTheRestEmpty) {
    // Fills a slot that is expected to end up empty, so the test fails if the setup merely writes
    // its own texts and leaves old ones standing.
    gIshErrorText[28] = QStringLiteral("left over");
    InitIshErrorText();
    std::set<int> empty;
    for (int i = 0; i < library::kIshErrorTextCount; ++i)
        if (gIshErrorText[i].isEmpty()) empty.insert(i);
    // Eight single slots here and the twelve from 31 to 42 make the 20 without words.
    std::set<int> expected = {28, 29, 45, 46, 47, 48, 49, 50};
    for (int i = 31; i <= 42; ++i) expected.insert(i);
    EXPECT_EQ(empty, expected);

    struct Row { int code; const char* text; };
    const Row rows[] = {
        {0x8005, "Diskの空きがありません(解凍時)"},
        {0x8006, "解凍先のファイルがリードオンリー(Replaceできない)"},
        {0x8008, "UNKOWN_TYPE"},
        {0x800C, "エラー訂正不可"},
        {0x800D, "解凍時にファイルがオープンできない"},
        {0x8018, "Headerがない"},
        {0x8020, "USER_CANCEL"},
        {0x8023, "NOT_SUPPORT"},
        {0x8030, "ISHファイルが作成できません"},
        {0x8031, "ファイルがオープンできない(作成時)"},
    };
    for (const Row& r : rows) {
        // The library returns codes as a signed short, so 0x8005 is first turned into -32763; the
        // distance from the first error code is then the slot.
        EXPECT_EQ(gIshErrorText[static_cast<short>(r.code) - library::kIshFirstErrorCode], QString::fromUtf8(r.text))
            << std::hex << r.code;
    }
}

}  // namespace
