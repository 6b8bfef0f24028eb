// Header names: 8.3 packing, unpacking, Shift-JIS and the long name of the title line.
#include <iconv.h>

#include <gtest/gtest.h>

#include "codec_test_support.h"
#include "names.h"

namespace ish32::test {
namespace {

std::string packed(const PackedName& p) { return std::string(p.begin(), p.end()); }

struct PackCase {
  std::string name;    // Shift-JIS bytes
  std::string header;  // 11 bytes
};

class PackTest : public testing::TestWithParam<PackCase> {};

TEST_P(PackTest, Packs) { EXPECT_EQ(packed(packName83(GetParam().name)), GetParam().header); }

INSTANTIATE_TEST_SUITE_P(
    Names, PackTest,
    testing::Values(
        // names that fit: exactly as the classic converter packs them
        PackCase{"abc.txt", "abc     txt"}, PackCase{"ABC.TXT", "ABC     TXT"}, PackCase{"README", "README     "},
        PackCase{"abcdefgh.txt", "abcdefghtxt"}, PackCase{"Makefile.am", "Makefileam "},
        PackCase{"\x93\xFA\x96\x7B\x8C\xEA.txt", "\x93\xFA\x96\x7B\x8C\xEA  txt"},
        PackCase{"\x83\x74\x83\x40\x83\x43\x83\x8B.dat", "\x83\x74\x83\x40\x83\x43\x83\x8B" "dat"},
        // longer names: base cut to 8, last extension to 3
        PackCase{"abcdefghi.txt", "abcdefghtxt"}, PackCase{"verylongname.c", "verylongc  "},
        PackCase{"verylongname", "verylong   "}, PackCase{"a.b.c", "a_b     c  "}, PackCase{"x.tar.gz", "x_tar   gz "},
        PackCase{"report.html", "report  htm"}, PackCase{".hidden", "_hidden    "}, PackCase{"My File.txt", "My_File txt"},
        PackCase{"abc.", "abc        "}, PackCase{"a\x01z.txt", "a_z     txt"},
        // never half of a double-byte character
        PackCase{"\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8.txt", "\x82\xA0\x82\xA2\x82\xA4\x82\xA6txt"},
        PackCase{"a\x82\xA0\x82\xA2\x82\xA4\x82\xA6.txt", "a\x82\xA0\x82\xA2\x82\xA4 txt"},
        PackCase{"a.\x82\xA0\x82\xA2", "a       \x82\xA0 "},
        PackCase{"\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9.txt", "\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8txt"}));

TEST(Names, ClassicPackingOfTheFormatTable) {
  EXPECT_EQ(packed(packNameClassic("abcdefghi.txt")), "abcdefghitx");
  EXPECT_EQ(packed(packNameClassic("verylongname.c")), "verylongnam");
  EXPECT_EQ(packed(packNameClassic("a.b.c")), "a       bc ");
  EXPECT_EQ(packed(packNameClassic(".hidden")), "        hid");
  EXPECT_EQ(packed(packNameClassic("abc.")), "abc        ");  // padded, not read past the end
}

TEST(Names, UnpackKeepsBytesAndCase) {
  auto p = [](std::string_view s) {
    PackedName n;
    std::copy(s.begin(), s.end(), n.begin());
    return n;
  };
  EXPECT_EQ(unpackName83(p("abc     txt")), "abc.txt");
  EXPECT_EQ(unpackName83(p("README     ")), "README");
  EXPECT_EQ(unpackName83(p("My File txt")), "My.txt");
  EXPECT_EQ(unpackName83(p("        hid")), " .hid");
  EXPECT_EQ(unpackName83(p("abcdefghitx")), "abcdefgh.itx");
}

TEST(Names, LocalNameLowerCasesOnlySingleByteLetters) {
  FileInfo f;
  f.name = "ABC.TXT";
  EXPECT_EQ(f.localName(), "abc.txt");
  f.name = "\x83\x74\x83\x40\x83\x43\x83\x8B.DAT";  // the second byte 43 of イ stays
  EXPECT_EQ(f.localName(), "ファイル.dat");
  f.name = "A\x85\x40Z";  // an invalid double-byte character becomes '_'
  EXPECT_EQ(f.localName(), "a_z");
  f.longName = "Long Name.TXT";
  EXPECT_EQ(f.localName(), "Long Name.TXT");
}

TEST(Names, HeaderNameFromLocalNames) {
  HeaderName h = makeHeaderName("日本語.txt");
  EXPECT_EQ(h.titleName, "\x93\xFA\x96\x7B\x8C\xEA.txt");
  EXPECT_EQ(packed(h.packed), "\x93\xFA\x96\x7B\x8C\xEA  txt");
  h = makeHeaderName("Report final 2024.docx");
  EXPECT_EQ(packed(h.packed), "Report_fdoc");
  EXPECT_EQ(h.titleName, "Report final 2024.docx");
  h = makeHeaderName("\xF0\x9F\x98\x80.txt");  // no Shift-JIS form: the title keeps the bytes
  EXPECT_EQ(h.titleName, "\xF0\x9F\x98\x80.txt");
  EXPECT_EQ(packed(h.packed), "_       txt");
  h = makeHeaderName("\x93\xFA.txt", "CP932");  // a Shift-JIS local charset
  EXPECT_EQ(packed(h.packed), "\x93\xFA      txt");
  EXPECT_EQ(makeHeaderName("\xFF\xFE.txt").titleName, "\xFF\xFE.txt");  // not UTF-8 at all
}

// ASCII names skip the converter: for each charset let through as is, iconv
// itself gives the same bytes both ways, and one with a shift state still converts.
TEST(Names, AsciiTextConvertsAsIconvDoes) {
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  auto byIconv = [](const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
    std::string out(text.size() * 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* o = out.data();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1)) << from << " to " << to;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
  };
  for (const char* cs : {"UTF-8", "utf8", "CP932", "SHIFT_JIS", "SJIS", "EUC-JP", "eucJP", "ANSI_X3.4-1968", "ASCII",
                         "US-ASCII", "ISO-8859-1", "ISO-8859-15"}) {
    EXPECT_EQ(byIconv(ascii, cs, "CP932"), ascii) << cs;
    EXPECT_EQ(byIconv(ascii, "CP932", cs), ascii) << cs;
    EXPECT_EQ(convertExact(ascii, cs, "CP932"), ascii) << cs;
    EXPECT_EQ(convertExact(ascii, "CP932", cs), ascii) << cs;
    EXPECT_EQ(convertLossy(ascii, "CP932", cs), ascii) << cs;
  }
  EXPECT_EQ(convertExact("a+b", "UTF-8", "UTF-7"), byIconv("a+b", "UTF-8", "UTF-7"));
  EXPECT_NE(convertExact("a+b", "UTF-8", "UTF-7"), "a+b");
  EXPECT_EQ(convertExact("abc", "UTF-8", "no-such-charset"), std::nullopt);
}

struct TitleCase {
  std::string title;
  std::string header;
  std::string longName;  // empty: none
};

class TitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, LongNameOnlyWhenItsShortFormIsTheHeaderName) {
  PackedName p;
  std::copy(GetParam().header.begin(), GetParam().header.end(), p.begin());
  EXPECT_EQ(longNameFromTitle(GetParam().title, p, "UTF-8"), GetParam().longName);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TitleTest,
    testing::Values(TitleCase{"Report final 2024.docx", "Report_fdoc", "Report final 2024.docx"},
                    TitleCase{"Report final 2024.docx", "Report_xdoc", ""},
                    TitleCase{"\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x96\xBC\x91\x4F.txt", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCCtxt",
                              "日本語の名前.txt"},
                    // a UTF-8 name packed the classic way by an encoder on Linux
                    TitleCase{"テスト.txt", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88tx", "テスト.txt"},
                    TitleCase{"ABC.TXT", "ABC     TXT", "ABC.TXT"}, TitleCase{"", "abc     txt", ""},
                    // never a path or a control byte
                    TitleCase{"../etc.txt", "___etc  txt", ""}, TitleCase{"a/b.txt", "a/b     txt", ""},
                    TitleCase{"..", "_          ", ""}, TitleCase{"a\x1b.txt", "a_      txt", ""}));

}  // namespace
}  // namespace ish32::test
