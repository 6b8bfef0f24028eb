/*
 * Fills the shared table from which RunIshCommand takes the words for a failed call; until
 * InitIshErrorText has run, every slot is empty.
 */
#include "library/IshErrorText.h"

QString gIshErrorText[library::kIshErrorTextCount];

void InitIshErrorText() {
    struct Slot { int index; const char16_t* text; };
    // Each text carries its own slot number because the slots have gaps, such as 28 and 29. Slot 7
    // answers code 0x800C. An index must stay below kIshErrorTextCount, since the loop below
    // writes without a check.
    static const Slot kTexts[] = {
        {0, u"Diskの空きがありません(解凍時)"},
        {1, u"解凍先のファイルがリードオンリー(Replaceできない)"},
        {2, u"ユーザーによって解凍をスキップされました"},
        {3, u"UNKOWN_TYPE"},
        {4, u"METHOD"},
        {5, u"PASSWORD_FILE"},
        {6, u"VERSION"},
        {7, u"エラー訂正不可"},
        {8, u"解凍時にファイルがオープンできない"},
        {9, u"MORE_FRESH"},
        {10, u"NOT_EXIST"},
        {11, u"ALREADY_EXIST"},
        {12, u"TOO_MANY_FILES"},
        {13, u"DIRECTORY"},
        {14, u"CANNOT_WRITE"},
        {15, u"HUFFMAN_CODE"},
        {16, u"COMMENT_HEADER"},
        {17, u"HEADER_CRC"},
        {18, u"HEADER_BROKEN"},
        {19, u"Headerがない"},
        {20, u"NOT_ARCHIVE_FILE"},
        {21, u"CANNOT_READ"},
        {22, u"FILE_STYLE"},
        {23, u"COMMAND_NAME"},
        {24, u"MORE_HEAP_MEMORY"},
        {25, u"ENOUGH_MEMORY"},
        {26, u"ALREADY_RUNNING"},
        {27, u"USER_CANCEL"},
        {30, u"NOT_SUPPORT"},
        {43, u"ISHファイルが作成できません"},
        {44, u"ファイルがオープンできない(作成時)"},
    };
    for (QString& text : gIshErrorText) text.clear();
    for (const Slot& s : kTexts) gIshErrorText[s.index] = QString::fromUtf16(s.text);
}
