#!/usr/bin/env python3
"""Writes CharacterSetTables.inc: every character-set name with its code page, and the name that the
handler's table gives back first for each code page.

The table is a chained hash table of 15 buckets keyed by hashStringNoCase; a new entry goes to the head of
its chain, a name already present keeps its place, and the table doubles (re-pushing each chain from its
head, buckets in index order) whenever the count reaches half the bucket count. Lookups by code page walk
buckets in index order, each chain from its head. This script models that independently of the C++ code.

Run from this folder: python3 make_charset_tables.py
"""

ROWS = [
    (20127, ['iso-ir-6', 'ansi_x3.4-1968', 'ansi_x3.4-1986', 'iso_646.irv:1991', 'ascii', 'iso646-us', 'us', 'ibm367', 'cp367', 'csascii', 'iso-ir-6us']),
    (950, ['big5', 'csbig5', 'cn-big5', 'x-x-big5', 'big5-hkscs']),
    (20106, ['iso-ir-21', 'din_66003', 'de', 'iso646-de', 'csiso21german', 'x-ia5-german']),
    (51949, ['euc-kr', 'cseuckr']),
    (51932, ['euc-jp', 'extended_unix_code_packed_format_for_japanese', 'cseucpkdfmtjapanese', 'x-euc-jp', 'x-euc']),
    (54936, ['gb18030']),
    (936, ['gb2312', 'csgb2312', 'csgb231280', 'gb2312-80', 'gb231280', 'cn-gb', 'iso-ir-58', 'gb_2312-80', 'chinese', 'csiso58gb231280', 'gbk', 'cp936', 'ms936', 'windows-936']),
    (52936, ['hz-gb-2312']),
    (20838, ['ibm-thai', 'csibmthai', 'x-ebcdic-thai']),
    (858, ['ibm00858', 'ccsid00858', 'cp00858', 'pc-multilingual-850+euro']),
    (20924, ['ibm00924', 'ccsid00924', 'cp00924', 'ebcdic-latin9--euro']),
    (1140, ['ibm01140', 'ccsid01140', 'cp01140', 'ebcdic-us-37+euro', 'x-ebcdic-cp-us-euro']),
    (1141, ['ibm01141', 'ccsid01141', 'cp01141', 'ebcdic-de-273+euro', 'x-ebcdic-germany-euro']),
    (1142, ['ibm01142', 'ccsid01142', 'cp01142', 'ebcdic-dk-277+euro', 'ebcdic-no-277+euro', 'x-ebcdic-denmarknorway-euro']),
    (1143, ['ibm01143', 'ccsid01143', 'cp01143', 'ebcdic-fi-278+euro', 'ebcdic-se-278+euro', 'x-ebcdic-france', 'x-ebcdic-finlandsweden-euro']),
    (1144, ['ibm01144', 'ccsid01144', 'cp01144', 'ebcdic-it-280+euro', 'x-ebcdic-italy-euro']),
    (1145, ['ibm01145', 'ccsid01145', 'cp01145', 'ebcdic-es-284+euro', 'x-ebcdic-spain-euro']),
    (1146, ['ibm01146', 'ccsid01146', 'cp01146', 'ebcdic-gb-285+euro', 'x-ebcdic-uk-euro']),
    (1147, ['ibm01147', 'ccsid01147', 'cp01147', 'ebcdic-fr-297+euro', 'x-ebcdic-france-euro']),
    (1148, ['ibm01148', 'ccsid01148', 'cp01148', 'ebcdic-international-500+euro', 'x-ebcdic-international-euro']),
    (1149, ['ibm01149', 'ccsid01149', 'cp01149', 'ebcdic-is-871+euro', 'x-ebcdic-icelandic-euro']),
    (37, ['ibm037', 'cp037', 'ebcdic-cp-us', 'ebcdic-cp-ca', 'ebcdic-cp-wt', 'ebcdic-cp-nl', 'csibm037']),
    (1026, ['ibm1026', 'cp1026', 'csibm1026']),
    (20273, ['ibm273', 'cp273', 'csibm273', 'x-ebcdic-germany']),
    (20277, ['ibm277', 'ebcdic-cp-dk', 'ebcdic-cp-no', 'csibm277', 'x-ebcdic-denmarknorway']),
    (20278, ['ibm278', 'cp278', 'ebcdic-cp-fi', 'ebcdic-cp-se', 'csibm278', 'x-ebcdic-finlandsweden']),
    (20280, ['ibm280', 'cp280', 'ebcdic-cp-it', 'csibm280', 'x-ebcdic-italy']),
    (20284, ['ibm284', 'cp284', 'ebcdic-cp-es', 'csibm284', 'x-ebcdic-spain']),
    (20285, ['ibm285', 'cp285', 'ebcdic-cp-gb', 'csibm285', 'x-ebcdic-uk']),
    (20290, ['ibm290', 'cp290', 'ebcdic-jp-kana', 'csibm290', 'x-ebcdic-japanesekatakana']),
    (20297, ['ibm297', 'cp297', 'ebcdic-cp-fr', 'csibm297']),
    (20420, ['ibm420', 'cp420', 'ebcdic-cp-ar1', 'csibm420', 'x-ebcdic-arabic']),
    (20423, ['ibm423', 'cp423', 'ebcdic-cp-gr', 'csibm423', 'x-ebcdic-greek']),
    (20424, ['ibm424', 'cp424', 'ebcdic-cp-he', 'csibm424', 'x-ebcdic-hebrew']),
    (437, ['ibm437', 'cp437', '437', 'cspc8codepage437', 'codepage437', 'cspc8']),
    (500, ['ibm500', 'cp500', 'ebcdic-cp-be', 'ebcdic-cp-ch', 'csibm500']),
    (775, ['ibm775', 'cp775', 'cspc775baltic']),
    (850, ['ibm850', 'cp850', '850', 'cspc850multilingual']),
    (852, ['ibm852', 'cp852', '852', 'cspcp852']),
    (855, ['ibm855', 'cp855', '855', 'csibm855']),
    (857, ['ibm857', 'cp857', '857', 'csibm857']),
    (860, ['ibm860', 'cp860', '860', 'csibm860']),
    (861, ['ibm861', 'cp861', '861', 'cp-is', 'csibm861']),
    (862, ['ibm862', 'cp862', '862', 'cspc862latinhebrew', 'dos-862']),
    (863, ['ibm863', 'cp863', '863', 'csibm863']),
    (864, ['ibm864', 'cp864', 'csibm864']),
    (865, ['ibm865', 'cp865', '865', 'csibm865']),
    (866, ['ibm866', 'cp866', '866', 'csibm866']),
    (869, ['ibm869', 'cp869', '869', 'cp-gr', 'csibm869']),
    (870, ['ibm870', 'cp870', 'ebcdic-cp-roece', 'ebcdic-cp-yu', 'csibm870']),
    (20871, ['ibm871', 'cp871', 'ebcdic-cp-is', 'csibm871', 'x-ebcdic-icelandic']),
    (20880, ['ibm880', 'cp880', 'ebcdic-cyrillic', 'csibm880', 'x-ebcdic-cyrillicrussian']),
    (20905, ['ibm905', 'cp905', 'ebcdic-cp-tr', 'csibm905', 'x-ebcdic-turkish']),
    (1200, ['iso-10646-ucs-2', 'csunicode', 'unicode']),
    (50220, ['iso-2022-jp', 'csiso2022jp']),
    (50225, ['iso-2022-kr', 'csiso2022kr']),
    (28603, ['iso-8859-13']),
    (28605, ['iso-8859-15', 'iso_8859-15', 'latin-9', 'l9', 'latin9']),
    (20105, ['iso-ir-2', 'iso_646.irv:1983', 'irv', 'csiso2intlrefversion', 'x-ia5']),
    (28591, ['iso-8859-1', 'iso-ir-100', 'iso_8859-1:1987', 'iso_8859-1', 'latin1', 'l1', 'ibm819', 'cp819', 'csisolatin1', 'iso8859-1']),
    (28592, ['iso-8859-2', 'iso-ir-101', 'iso_8859-2:1987', 'iso_8859-2', 'latin2', 'l2', 'csisolatin2', 'iso8859-2']),
    (28593, ['iso-8859-3', 'iso-ir-109', 'iso_8859-3:1988', 'iso_8859-3', 'latin3', 'l3', 'csisolatin3']),
    (28594, ['iso-8859-4', 'iso-ir-110', 'iso_8859-4:1988', 'iso_8859-4', 'latin4', 'l4', 'csisolatin4']),
    (28595, ['iso-8859-5', 'iso-ir-144', 'iso_8859-5:1988', 'iso_8859-5', 'cyrillic', 'csisolatincyrillic']),
    (28596, ['iso-8859-6', 'iso-ir-127', 'iso_8859-6:1987', 'iso_8859-6', 'ecma-114', 'asmo-708', 'arabic', 'csisolatinarabic']),
    (28597, ['iso-8859-7', 'iso-ir-126', 'iso_8859-7:1987', 'iso_8859-7', 'elot_928', 'ecma-118', 'greek', 'greek8', 'csisolatingreek']),
    (38598, ['iso-8859-8-i', 'iso_8859-8-i', 'csiso88598i']),
    (28598, ['iso-8859-8', 'iso-ir-138', 'iso_8859-8:1988', 'iso_8859-8', 'hebrew', 'csisolatinhebrew', 'logical', 'visual']),
    (28599, ['iso-8859-9', 'iso-ir-148', 'iso_8859-9:1989', 'iso_8859-9', 'latin5', 'l5', 'csisolatin5']),
    (20866, ['koi8-r', 'cskoi8r', 'koi8', 'koi', 'koi8r']),
    (21866, ['koi8-u', 'koi8-ru']),
    (949, ['iso-ir-149', 'ks_c_5601-1987', 'ks_c_5601-1989', 'ksc_5601', 'korean', 'csksc56011987', 'ks_c_5601_1987', 'ksc5601', 'ks_c_5601']),
    (10000, ['macintosh', 'mac', 'csmacintosh']),
    (20108, ['iso-ir-60', 'ns_4551-1', 'iso646-no', 'no', 'csiso60danishnorwegian', 'csiso60norwegian1', 'x-ia5-norwegian']),
    (20107, ['iso-ir-10', 'sen_850200_b', 'fi', 'iso646-fi', 'iso646-se', 'se', 'csiso10swedish', 'x-ia5-swedish']),
    (932, ['shift_jis', 'ms_kanji', 'csshiftjis', 'shift-jis', 'x-ms-cp932', 'x-sjis']),
    (874, ['tis-620', 'windows-874', 'iso-8859-11', 'dos-874']),
    (65000, ['unicode-1-1-utf-7', 'csunicode11utf7', 'x-unicode-2-0-utf-7']),
    (1200, ['utf-16', 'unicode']),
    (1201, ['utf-16be', 'unicodefffe']),
    (1200, ['utf-16le', 'unicode']),
    (65000, ['utf-7', 'x-unicode-2-0-utf-7']),
    (65001, ['utf-8', 'unicode-2-0-utf-8', 'unicode-1-1-utf-8', 'x-unicode-2-0-utf-8']),
    (1250, ['windows-1250', 'x-cp1250']),
    (1251, ['windows-1251', 'x-cp1251']),
    (1252, ['windows-1252', 'x-ansi']),
    (1253, ['windows-1253']),
    (1254, ['windows-1254']),
    (1255, ['windows-1255']),
    (1256, ['windows-1256', 'cp1256']),
    (1257, ['windows-1257']),
    (1258, ['windows-1258']),
    (932, ['windows-31j', 'cswindows31j', 'shift-jis', 'x-ms-cp932', 'x-sjis']),
    (720, ['dos-720']),
    (51936, ['euc-cn']),
    (737, ['ibm737']),
    (1361, ['johab']),
    (20000, ['x-chinese-cns']),
    (20002, ['x-chinese-eten']),
    (21025, ['x-ebcdic-cyrillicserbianbulgarian']),
    (875, ['x-ebcdic-greekmodern']),
    (50939, ['x-ebcdic-japaneseandjapaneselatin']),
    (50930, ['x-ebcdic-japaneseandkana']),
    (50931, ['x-ebcdic-japaneseanduscanada']),
    (50933, ['x-ebcdic-koreanandkoreanextended']),
    (20833, ['x-ebcdic-koreanextended']),
    (50935, ['x-ebcdic-simplifiedchinese']),
    (50937, ['x-ebcdic-traditionalchinese']),
    (51936, ['x-euc-cn']),
    (29001, ['x-europa']),
    (57006, ['x-iscii-as']),
    (57003, ['x-iscii-be']),
    (57002, ['x-iscii-de']),
    (57010, ['x-iscii-gu']),
    (57008, ['x-iscii-ka']),
    (57009, ['x-iscii-ma']),
    (57007, ['x-iscii-or']),
    (57011, ['x-iscii-pa']),
    (57004, ['x-iscii-ta']),
    (57005, ['x-iscii-te']),
    (10004, ['x-mac-arabic']),
    (10029, ['x-mac-ce']),
    (10008, ['x-mac-chinesesimp']),
    (10002, ['x-mac-chinesetrad']),
    (10007, ['x-mac-cyrillic']),
    (10006, ['x-mac-greek']),
    (10005, ['x-mac-hebrew']),
    (10079, ['x-mac-icelandic']),
    (10001, ['x-mac-japanese']),
    (10003, ['x-mac-korean']),
    (10081, ['x-mac-turkish']),
]


def hash_no_case(name):
    h = 0
    for c in name.encode("ascii"):
        if ord("a") <= c <= ord("z"):
            c -= 32
        h = c ^ (((h << 4) | (h >> 28)) & 0xFFFFFFFF)
    return h


def build():
    size = 15
    buckets = [[] for _ in range(size)]  # each chain listed from its head
    count = 0
    for code_page, names in [(20127, ["us-ascii"])] + ROWS:
        for name in names:
            chain = buckets[hash_no_case(name) % size]
            for entry in chain:
                if entry[0].lower() == name.lower():
                    entry[0], entry[1] = name, code_page
                    break
            else:
                chain.insert(0, [name, code_page])
                count += 1
            if count >= size // 2:
                new_size = size * 2
                new_buckets = [[] for _ in range(new_size)]
                for old_chain in buckets:
                    for entry in old_chain:
                        new_buckets[hash_no_case(entry[0]) % new_size].insert(0, entry)
                buckets, size = new_buckets, new_size
    return buckets


def main():
    buckets = build()
    names = {}
    for code_page, row in [(20127, ["us-ascii"])] + ROWS:
        for name in row:
            names[name] = code_page
    first = {}
    for chain in buckets:
        for name, code_page in chain:
            first.setdefault(code_page, name)
    out = ["// Made by make_charset_tables.py; do not edit.", "", "const NameCase kNameCases[] = {"]
    out += ['    { "%s", %d },' % (name, code_page) for name, code_page in names.items()]
    out += ["};", "", "const NameCase kFirstNames[] = {"]
    out += ['    { "%s", %d },' % (name, code_page) for code_page, name in sorted(first.items())]
    out += ["};"]
    with open("CharacterSetTables.inc", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
