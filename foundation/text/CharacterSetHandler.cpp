/*
 * Builds a chained hash table from a fixed list of character-set names and answers lookups in both
 * directions. create passes each row to insert, which calls grow as the table fills; nothing else
 * calls these two, so a finished table no longer changes. A lookup by name hashes to one bucket,
 * while a lookup by number scans the chains from bucket 0. The hash, the first size, the growth
 * rule and the order of the rows therefore decide together which of several names a code page
 * gives back.
 */
#include "foundation/text/CharacterSetHandler.h"

#include "foundation/text/TextUtils.h"
#include "foundation/text/internal/TextSupport.h"
#include "gc/SystemAlloc.h"

#include <cstdint>

namespace foundation {

namespace {

// One row of the fixed list. Table entries keep the name pointer itself, so the text must outlive
// the handler, as string literals do. Several rows may share a code page, since rows are told
// apart by name alone.
struct CharacterSetName {
    int codePage;
    const char* name;
};

// Every name the player recognises, in the order the table takes them. A name listed twice takes the same
// code page again.
const CharacterSetName s_characterSetNames[] = {
    { 20127, "us-ascii" },
    { 20127, "iso-ir-6" },
    { 20127, "ansi_x3.4-1968" },
    { 20127, "ansi_x3.4-1986" },
    { 20127, "iso_646.irv:1991" },
    { 20127, "ascii" },
    { 20127, "iso646-us" },
    { 20127, "us" },
    { 20127, "ibm367" },
    { 20127, "cp367" },
    { 20127, "csascii" },
    { 20127, "iso-ir-6us" },
    { 950, "big5" },
    { 950, "csbig5" },
    { 950, "cn-big5" },
    { 950, "x-x-big5" },
    { 950, "big5-hkscs" },
    { 20106, "iso-ir-21" },
    { 20106, "din_66003" },
    { 20106, "de" },
    { 20106, "iso646-de" },
    { 20106, "csiso21german" },
    { 20106, "x-ia5-german" },
    { 51949, "euc-kr" },
    { 51949, "cseuckr" },
    { 51932, "euc-jp" },
    { 51932, "extended_unix_code_packed_format_for_japanese" },
    { 51932, "cseucpkdfmtjapanese" },
    { 51932, "x-euc-jp" },
    { 51932, "x-euc" },
    { 54936, "gb18030" },
    { 936, "gb2312" },
    { 936, "csgb2312" },
    { 936, "csgb231280" },
    { 936, "gb2312-80" },
    { 936, "gb231280" },
    { 936, "cn-gb" },
    { 936, "iso-ir-58" },
    { 936, "gb_2312-80" },
    { 936, "chinese" },
    { 936, "csiso58gb231280" },
    { 936, "gbk" },
    { 936, "cp936" },
    { 936, "ms936" },
    { 936, "windows-936" },
    { 52936, "hz-gb-2312" },
    { 20838, "ibm-thai" },
    { 20838, "csibmthai" },
    { 20838, "x-ebcdic-thai" },
    { 858, "ibm00858" },
    { 858, "ccsid00858" },
    { 858, "cp00858" },
    { 858, "pc-multilingual-850+euro" },
    { 20924, "ibm00924" },
    { 20924, "ccsid00924" },
    { 20924, "cp00924" },
    { 20924, "ebcdic-latin9--euro" },
    { 1140, "ibm01140" },
    { 1140, "ccsid01140" },
    { 1140, "cp01140" },
    { 1140, "ebcdic-us-37+euro" },
    { 1140, "x-ebcdic-cp-us-euro" },
    { 1141, "ibm01141" },
    { 1141, "ccsid01141" },
    { 1141, "cp01141" },
    { 1141, "ebcdic-de-273+euro" },
    { 1141, "x-ebcdic-germany-euro" },
    { 1142, "ibm01142" },
    { 1142, "ccsid01142" },
    { 1142, "cp01142" },
    { 1142, "ebcdic-dk-277+euro" },
    { 1142, "ebcdic-no-277+euro" },
    { 1142, "x-ebcdic-denmarknorway-euro" },
    { 1143, "ibm01143" },
    { 1143, "ccsid01143" },
    { 1143, "cp01143" },
    { 1143, "ebcdic-fi-278+euro" },
    { 1143, "ebcdic-se-278+euro" },
    { 1143, "x-ebcdic-france" },
    { 1143, "x-ebcdic-finlandsweden-euro" },
    { 1144, "ibm01144" },
    { 1144, "ccsid01144" },
    { 1144, "cp01144" },
    { 1144, "ebcdic-it-280+euro" },
    { 1144, "x-ebcdic-italy-euro" },
    { 1145, "ibm01145" },
    { 1145, "ccsid01145" },
    { 1145, "cp01145" },
    { 1145, "ebcdic-es-284+euro" },
    { 1145, "x-ebcdic-spain-euro" },
    { 1146, "ibm01146" },
    { 1146, "ccsid01146" },
    { 1146, "cp01146" },
    { 1146, "ebcdic-gb-285+euro" },
    { 1146, "x-ebcdic-uk-euro" },
    { 1147, "ibm01147" },
    { 1147, "ccsid01147" },
    { 1147, "cp01147" },
    { 1147, "ebcdic-fr-297+euro" },
    { 1147, "x-ebcdic-france-euro" },
    { 1148, "ibm01148" },
    { 1148, "ccsid01148" },
    { 1148, "cp01148" },
    { 1148, "ebcdic-international-500+euro" },
    { 1148, "x-ebcdic-international-euro" },
    { 1149, "ibm01149" },
    { 1149, "ccsid01149" },
    { 1149, "cp01149" },
    { 1149, "ebcdic-is-871+euro" },
    { 1149, "x-ebcdic-icelandic-euro" },
    { 37, "ibm037" },
    { 37, "cp037" },
    { 37, "ebcdic-cp-us" },
    { 37, "ebcdic-cp-ca" },
    { 37, "ebcdic-cp-wt" },
    { 37, "ebcdic-cp-nl" },
    { 37, "csibm037" },
    { 1026, "ibm1026" },
    { 1026, "cp1026" },
    { 1026, "csibm1026" },
    { 20273, "ibm273" },
    { 20273, "cp273" },
    { 20273, "csibm273" },
    { 20273, "x-ebcdic-germany" },
    { 20277, "ibm277" },
    { 20277, "ebcdic-cp-dk" },
    { 20277, "ebcdic-cp-no" },
    { 20277, "csibm277" },
    { 20277, "x-ebcdic-denmarknorway" },
    { 20278, "ibm278" },
    { 20278, "cp278" },
    { 20278, "ebcdic-cp-fi" },
    { 20278, "ebcdic-cp-se" },
    { 20278, "csibm278" },
    { 20278, "x-ebcdic-finlandsweden" },
    { 20280, "ibm280" },
    { 20280, "cp280" },
    { 20280, "ebcdic-cp-it" },
    { 20280, "csibm280" },
    { 20280, "x-ebcdic-italy" },
    { 20284, "ibm284" },
    { 20284, "cp284" },
    { 20284, "ebcdic-cp-es" },
    { 20284, "csibm284" },
    { 20284, "x-ebcdic-spain" },
    { 20285, "ibm285" },
    { 20285, "cp285" },
    { 20285, "ebcdic-cp-gb" },
    { 20285, "csibm285" },
    { 20285, "x-ebcdic-uk" },
    { 20290, "ibm290" },
    { 20290, "cp290" },
    { 20290, "ebcdic-jp-kana" },
    { 20290, "csibm290" },
    { 20290, "x-ebcdic-japanesekatakana" },
    { 20297, "ibm297" },
    { 20297, "cp297" },
    { 20297, "ebcdic-cp-fr" },
    { 20297, "csibm297" },
    { 20420, "ibm420" },
    { 20420, "cp420" },
    { 20420, "ebcdic-cp-ar1" },
    { 20420, "csibm420" },
    { 20420, "x-ebcdic-arabic" },
    { 20423, "ibm423" },
    { 20423, "cp423" },
    { 20423, "ebcdic-cp-gr" },
    { 20423, "csibm423" },
    { 20423, "x-ebcdic-greek" },
    { 20424, "ibm424" },
    { 20424, "cp424" },
    { 20424, "ebcdic-cp-he" },
    { 20424, "csibm424" },
    { 20424, "x-ebcdic-hebrew" },
    { 437, "ibm437" },
    { 437, "cp437" },
    { 437, "437" },
    { 437, "cspc8codepage437" },
    { 437, "codepage437" },
    { 437, "cspc8" },
    { 500, "ibm500" },
    { 500, "cp500" },
    { 500, "ebcdic-cp-be" },
    { 500, "ebcdic-cp-ch" },
    { 500, "csibm500" },
    { 775, "ibm775" },
    { 775, "cp775" },
    { 775, "cspc775baltic" },
    { 850, "ibm850" },
    { 850, "cp850" },
    { 850, "850" },
    { 850, "cspc850multilingual" },
    { 852, "ibm852" },
    { 852, "cp852" },
    { 852, "852" },
    { 852, "cspcp852" },
    { 855, "ibm855" },
    { 855, "cp855" },
    { 855, "855" },
    { 855, "csibm855" },
    { 857, "ibm857" },
    { 857, "cp857" },
    { 857, "857" },
    { 857, "csibm857" },
    { 860, "ibm860" },
    { 860, "cp860" },
    { 860, "860" },
    { 860, "csibm860" },
    { 861, "ibm861" },
    { 861, "cp861" },
    { 861, "861" },
    { 861, "cp-is" },
    { 861, "csibm861" },
    { 862, "ibm862" },
    { 862, "cp862" },
    { 862, "862" },
    { 862, "cspc862latinhebrew" },
    { 862, "dos-862" },
    { 863, "ibm863" },
    { 863, "cp863" },
    { 863, "863" },
    { 863, "csibm863" },
    { 864, "ibm864" },
    { 864, "cp864" },
    { 864, "csibm864" },
    { 865, "ibm865" },
    { 865, "cp865" },
    { 865, "865" },
    { 865, "csibm865" },
    { 866, "ibm866" },
    { 866, "cp866" },
    { 866, "866" },
    { 866, "csibm866" },
    { 869, "ibm869" },
    { 869, "cp869" },
    { 869, "869" },
    { 869, "cp-gr" },
    { 869, "csibm869" },
    { 870, "ibm870" },
    { 870, "cp870" },
    { 870, "ebcdic-cp-roece" },
    { 870, "ebcdic-cp-yu" },
    { 870, "csibm870" },
    { 20871, "ibm871" },
    { 20871, "cp871" },
    { 20871, "ebcdic-cp-is" },
    { 20871, "csibm871" },
    { 20871, "x-ebcdic-icelandic" },
    { 20880, "ibm880" },
    { 20880, "cp880" },
    { 20880, "ebcdic-cyrillic" },
    { 20880, "csibm880" },
    { 20880, "x-ebcdic-cyrillicrussian" },
    { 20905, "ibm905" },
    { 20905, "cp905" },
    { 20905, "ebcdic-cp-tr" },
    { 20905, "csibm905" },
    { 20905, "x-ebcdic-turkish" },
    { 1200, "iso-10646-ucs-2" },
    { 1200, "csunicode" },
    { 1200, "unicode" },
    { 50220, "iso-2022-jp" },
    { 50220, "csiso2022jp" },
    { 50225, "iso-2022-kr" },
    { 50225, "csiso2022kr" },
    { 28603, "iso-8859-13" },
    { 28605, "iso-8859-15" },
    { 28605, "iso_8859-15" },
    { 28605, "latin-9" },
    { 28605, "l9" },
    { 28605, "latin9" },
    { 20105, "iso-ir-2" },
    { 20105, "iso_646.irv:1983" },
    { 20105, "irv" },
    { 20105, "csiso2intlrefversion" },
    { 20105, "x-ia5" },
    { 28591, "iso-8859-1" },
    { 28591, "iso-ir-100" },
    { 28591, "iso_8859-1:1987" },
    { 28591, "iso_8859-1" },
    { 28591, "latin1" },
    { 28591, "l1" },
    { 28591, "ibm819" },
    { 28591, "cp819" },
    { 28591, "csisolatin1" },
    { 28591, "iso8859-1" },
    { 28592, "iso-8859-2" },
    { 28592, "iso-ir-101" },
    { 28592, "iso_8859-2:1987" },
    { 28592, "iso_8859-2" },
    { 28592, "latin2" },
    { 28592, "l2" },
    { 28592, "csisolatin2" },
    { 28592, "iso8859-2" },
    { 28593, "iso-8859-3" },
    { 28593, "iso-ir-109" },
    { 28593, "iso_8859-3:1988" },
    { 28593, "iso_8859-3" },
    { 28593, "latin3" },
    { 28593, "l3" },
    { 28593, "csisolatin3" },
    { 28594, "iso-8859-4" },
    { 28594, "iso-ir-110" },
    { 28594, "iso_8859-4:1988" },
    { 28594, "iso_8859-4" },
    { 28594, "latin4" },
    { 28594, "l4" },
    { 28594, "csisolatin4" },
    { 28595, "iso-8859-5" },
    { 28595, "iso-ir-144" },
    { 28595, "iso_8859-5:1988" },
    { 28595, "iso_8859-5" },
    { 28595, "cyrillic" },
    { 28595, "csisolatincyrillic" },
    { 28596, "iso-8859-6" },
    { 28596, "iso-ir-127" },
    { 28596, "iso_8859-6:1987" },
    { 28596, "iso_8859-6" },
    { 28596, "ecma-114" },
    { 28596, "asmo-708" },
    { 28596, "arabic" },
    { 28596, "csisolatinarabic" },
    { 28597, "iso-8859-7" },
    { 28597, "iso-ir-126" },
    { 28597, "iso_8859-7:1987" },
    { 28597, "iso_8859-7" },
    { 28597, "elot_928" },
    { 28597, "ecma-118" },
    { 28597, "greek" },
    { 28597, "greek8" },
    { 28597, "csisolatingreek" },
    { 38598, "iso-8859-8-i" },
    { 38598, "iso_8859-8-i" },
    { 38598, "csiso88598i" },
    { 28598, "iso-8859-8" },
    { 28598, "iso-ir-138" },
    { 28598, "iso_8859-8:1988" },
    { 28598, "iso_8859-8" },
    { 28598, "hebrew" },
    { 28598, "csisolatinhebrew" },
    { 28598, "logical" },
    { 28598, "visual" },
    { 28599, "iso-8859-9" },
    { 28599, "iso-ir-148" },
    { 28599, "iso_8859-9:1989" },
    { 28599, "iso_8859-9" },
    { 28599, "latin5" },
    { 28599, "l5" },
    { 28599, "csisolatin5" },
    { 20866, "koi8-r" },
    { 20866, "cskoi8r" },
    { 20866, "koi8" },
    { 20866, "koi" },
    { 20866, "koi8r" },
    { 21866, "koi8-u" },
    { 21866, "koi8-ru" },
    { 949, "iso-ir-149" },
    { 949, "ks_c_5601-1987" },
    { 949, "ks_c_5601-1989" },
    { 949, "ksc_5601" },
    { 949, "korean" },
    { 949, "csksc56011987" },
    { 949, "ks_c_5601_1987" },
    { 949, "ksc5601" },
    { 949, "ks_c_5601" },
    { 10000, "macintosh" },
    { 10000, "mac" },
    { 10000, "csmacintosh" },
    { 20108, "iso-ir-60" },
    { 20108, "ns_4551-1" },
    { 20108, "iso646-no" },
    { 20108, "no" },
    { 20108, "csiso60danishnorwegian" },
    { 20108, "csiso60norwegian1" },
    { 20108, "x-ia5-norwegian" },
    { 20107, "iso-ir-10" },
    { 20107, "sen_850200_b" },
    { 20107, "fi" },
    { 20107, "iso646-fi" },
    { 20107, "iso646-se" },
    { 20107, "se" },
    { 20107, "csiso10swedish" },
    { 20107, "x-ia5-swedish" },
    { 932, "shift_jis" },
    { 932, "ms_kanji" },
    { 932, "csshiftjis" },
    { 932, "shift-jis" },
    { 932, "x-ms-cp932" },
    { 932, "x-sjis" },
    { 874, "tis-620" },
    { 874, "windows-874" },
    { 874, "iso-8859-11" },
    { 874, "dos-874" },
    { 65000, "unicode-1-1-utf-7" },
    { 65000, "csunicode11utf7" },
    { 65000, "x-unicode-2-0-utf-7" },
    { 1200, "utf-16" },
    { 1200, "unicode" },
    { 1201, "utf-16be" },
    { 1201, "unicodefffe" },
    { 1200, "utf-16le" },
    { 1200, "unicode" },
    { 65000, "utf-7" },
    { 65000, "x-unicode-2-0-utf-7" },
    { 65001, "utf-8" },
    { 65001, "unicode-2-0-utf-8" },
    { 65001, "unicode-1-1-utf-8" },
    { 65001, "x-unicode-2-0-utf-8" },
    { 1250, "windows-1250" },
    { 1250, "x-cp1250" },
    { 1251, "windows-1251" },
    { 1251, "x-cp1251" },
    { 1252, "windows-1252" },
    { 1252, "x-ansi" },
    { 1253, "windows-1253" },
    { 1254, "windows-1254" },
    { 1255, "windows-1255" },
    { 1256, "windows-1256" },
    { 1256, "cp1256" },
    { 1257, "windows-1257" },
    { 1258, "windows-1258" },
    { 932, "windows-31j" },
    { 932, "cswindows31j" },
    { 932, "shift-jis" },
    { 932, "x-ms-cp932" },
    { 932, "x-sjis" },
    { 720, "dos-720" },
    { 51936, "euc-cn" },
    { 737, "ibm737" },
    { 1361, "johab" },
    { 20000, "x-chinese-cns" },
    { 20002, "x-chinese-eten" },
    { 21025, "x-ebcdic-cyrillicserbianbulgarian" },
    { 875, "x-ebcdic-greekmodern" },
    { 50939, "x-ebcdic-japaneseandjapaneselatin" },
    { 50930, "x-ebcdic-japaneseandkana" },
    { 50931, "x-ebcdic-japaneseanduscanada" },
    { 50933, "x-ebcdic-koreanandkoreanextended" },
    { 20833, "x-ebcdic-koreanextended" },
    { 50935, "x-ebcdic-simplifiedchinese" },
    { 50937, "x-ebcdic-traditionalchinese" },
    { 51936, "x-euc-cn" },
    { 29001, "x-europa" },
    { 57006, "x-iscii-as" },
    { 57003, "x-iscii-be" },
    { 57002, "x-iscii-de" },
    { 57010, "x-iscii-gu" },
    { 57008, "x-iscii-ka" },
    { 57009, "x-iscii-ma" },
    { 57007, "x-iscii-or" },
    { 57011, "x-iscii-pa" },
    { 57004, "x-iscii-ta" },
    { 57005, "x-iscii-te" },
    { 10004, "x-mac-arabic" },
    { 10029, "x-mac-ce" },
    { 10008, "x-mac-chinesesimp" },
    { 10002, "x-mac-chinesetrad" },
    { 10007, "x-mac-cyrillic" },
    { 10006, "x-mac-greek" },
    { 10005, "x-mac-hebrew" },
    { 10079, "x-mac-icelandic" },
    { 10001, "x-mac-japanese" },
    { 10003, "x-mac-korean" },
    { 10081, "x-mac-turkish" },
};

// Must be above zero, because insert takes the hash modulo the size before any growth. Doubling
// from 15 gives 30, 60, 120, 240, 480 and 960; the list has more than 240 but fewer than 480
// different names, so the finished table has 960 buckets. Another start value moves names to other
// buckets and can change what nameForCodePage returns.
constexpr int kInitialBuckets = 15;

// Rotates the hash left by 4 bits for each character and mixes in the upper-cased character, so
// that spellings differing only in case reach the same bucket. For "us", 0x55 becomes 0x550 ^ 0x53
// = 0x503, or 1283, which is bucket 8 of 15. Empty text hashes to 0.
uint32_t hashStringNoCase(const char* text)
{
    uint32_t h = 0;
    // The cast to uint8_t keeps a byte above 0x7F from turning negative where char is signed. The
    // shift by 28 brings the top four bits round to the bottom, so the early characters of a long
    // name still count.
    for (const char* p = text; *p; ++p)
        h = static_cast<uint32_t>(asciiToUpper(static_cast<uint8_t>(*p))) ^ ((h << 4) | (h >> 28));
    return h;
}

} // namespace

// A link in a bucket's chain. It is released with systemFree and no destructor call, so its
// members must stay plain; name is borrowed from the fixed list.
struct CharacterSetHandler::Entry {
    Entry* next;
    const char* name;
    int codePage;
};

// The caller owns the returned handler. Size and buckets must be set before the first insert,
// which divides by the size and reads a bucket.
CharacterSetHandler* CharacterSetHandler::create()
{
    CharacterSetHandler* handler = new CharacterSetHandler;
    handler->m_size = kInitialBuckets;
    handler->m_buckets = textsupport::allocArray<Entry*>(kInitialBuckets);
    // Row order matters: a later row with a known name overwrites the code page, and a new name
    // goes to the head of its chain. "unicode" stands in three rows, all with 1200, so the second
    // and third leave the table's content as it was.
    for (const CharacterSetName& entry : s_characterSetNames)
        handler->insert(entry.name, entry.codePage);
    return handler;
}

CharacterSetHandler::~CharacterSetHandler()
{
    for (int i = 0; i < m_size; ++i) {
        while (Entry* entry = m_buckets[i]) {
            // The link is read before the entry is freed, because entry->next is gone afterwards.
            // The loop ends when the bucket itself has become null.
            m_buckets[i] = entry->next;
            grumel::systemFree(entry);
        }
    }
    grumel::systemFree(m_buckets);
}

void CharacterSetHandler::insert(const char* name, int codePage)
{
    // head refers to the slot inside the bucket array, so assigning to it relinks the chain in
    // place. The reference is dead once grow has freed that array.
    Entry*& head = m_buckets[hashStringNoCase(name) % static_cast<uint32_t>(m_size)];
    Entry* entry = head;
    while (entry && !stringEqualsNoCase(entry->name, name))
        entry = entry->next;
    // Only a new name gets an entry and is counted. A repeat keeps its place in the chain, so
    // m_count is the number of different names, not of rows.
    if (!entry) {
        entry = textsupport::allocArray<Entry>(1);
        entry->next = head;
        head = entry;
        ++m_count;
    }
    // Both fields are set before grow can run, because grow hashes entry->name to find the new
    // bucket.
    entry->name = name;
    entry->codePage = codePage;
    // Keeps the count below half the buckets after each insert. With 15 buckets the limit is 7, so
    // the seventh name doubles them to 30; the fifteenth then makes 60 and the thirtieth 120.
    if (m_count >= m_size / 2)
        grow();
}

// Doubles the buckets; entries move bucket by bucket, each chain from its head, to the head of their new
// chain, which decides the order in which nameForCodePage finds names.
void CharacterSetHandler::grow()
{
    // With a doubled size an entry either keeps its index or moves up by the old size: hash 1283
    // goes from bucket 8 of 15 to bucket 23 of 30. Each new chain thus draws on a single old
    // chain, and pushing at the head reverses the order of the entries that stay together.
    int newSize = m_size * 2;
    Entry** buckets = textsupport::allocArray<Entry*>(uint64_t(newSize));
    for (int i = 0; i < m_size; ++i) {
        while (Entry* entry = m_buckets[i]) {
            // The old chain must be advanced first, since entry->next is overwritten below and the
            // remaining entries would be lost.
            m_buckets[i] = entry->next;
            Entry*& head = buckets[hashStringNoCase(entry->name) % static_cast<uint32_t>(newSize)];
            entry->next = head;
            head = entry;
        }
    }
    // The entries have moved, so just the old array is freed. Array and size must change together,
    // as lookups take the hash modulo m_size.
    grumel::systemFree(m_buckets);
    m_buckets = buckets;
    m_size = newSize;
}

// Searches one bucket, which works because insert and grow placed the entry with the same hash and
// size. "UTF-8" matches the row "utf-8" and gives 65001; "utf8" is not a row and gives -1.
int CharacterSetHandler::codePageForName(const char* name) const
{
    // Hashing reads through name, so null is turned away first. A handler without buckets has size
    // 0, which cannot be a divisor.
    if (!m_buckets || !name)
        return -1;
    for (Entry* entry = m_buckets[hashStringNoCase(name) % static_cast<uint32_t>(m_size)]; entry; entry = entry->next) {
        if (stringEqualsNoCase(entry->name, name))
            return entry->codePage;
    }
    return -1;
}

// Of several names, returns the one met first from bucket 0 upwards and from each chain's head,
// which need not be the first row. For 10000, with 960 buckets, "macintosh" is in bucket 305,
// "mac" in 531 and "csmacintosh" in 833, so the answer is "macintosh". Code page 54936 has one row
// and gives "gb18030". The result points to the list's own literal, so the caller must not free
// it.
const char* CharacterSetHandler::nameForCodePage(int codePage) const
{
    for (int i = 0; i < m_size; ++i) {
        for (Entry* entry = m_buckets[i]; entry; entry = entry->next) {
            if (entry->codePage == codePage)
                return entry->name;
        }
    }
    return nullptr;
}

// The local static is initialised once even if several threads make the first call together; the
// others wait until create has filled the table. The const reference then offers only lookups,
// which write nothing.
const CharacterSetHandler& processCharacterSets()
{
    // Never freed: readers on any thread may use it until the process ends.
    static const CharacterSetHandler* handler = CharacterSetHandler::create();
    return *handler;
}

} // namespace foundation
