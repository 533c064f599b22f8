#!/usr/bin/env python3
"""Writes the tables of text/'s romanisation as a C++ source file, from the
Unicode Character Database that Debian's package unicode-data ships:

- the kind (letter, mark, digit, blank, punctuation, symbol) and the script
  of every character, in runs;
- canonical decompositions, combining classes and the characters never
  composed, for composing a text (NFC);
- the plain ASCII of every Latin letter (its letter without marks) and of
  other characters whose compatibility form is ASCII;
- the reading of every Han character in Mandarin (kMandarin), without its
  tone marks.

usage: tools/unicode_tables.py UNICODE_FOLDER OUT.cpp

Every table holds numbers and bytes only, no pointers, so the program pays
no relocations for them at start.
"""
import bz2
import os
import re
import sys

SCRIPTS = ["Other", "Common", "Inherited", "Latin", "Greek", "Cyrillic", "Han", "Hiragana",
           "Katakana", "Hangul", "Hebrew", "Arabic", "Thai", "Devanagari", "Armenian",
           "Georgian"]
# Kinds, as text/romanise's CharacterKind numbers them.
OTHER, UPPER, LETTER, MARK, DIGIT, BLANK, PUNCTUATION, SYMBOL, IGNORED = range(9)
# Latin letters without a decomposition, and what they are in plain letters.
PLAIN_OVERRIDES = {
    "Þ": "Th", "þ": "th", "Ð": "D", "ð": "d", "Ø": "O", "ø": "o", "Ł": "L", "ł": "l",
    "Đ": "D", "đ": "d", "Ħ": "H", "ħ": "h", "ı": "i", "Œ": "OE", "œ": "oe", "Ŋ": "Ng",
    "ŋ": "ng", "ĸ": "k", "ß": "ss", "ẞ": "SS", "Æ": "AE", "æ": "ae", "Ǝ": "E", "ǝ": "e",
    "Ə": "E", "ə": "e", "ƒ": "f", "Ɛ": "E", "ɛ": "e", "Ɔ": "O", "ɔ": "o", "Ʒ": "Z",
    "ʒ": "z", "ſ": "s", "Ĳ": "IJ", "ĳ": "ij",
}
NAMED_LETTER = re.compile(r"^LATIN (CAPITAL|SMALL) LETTER ([A-Z]{1,2})( WITH .*)?$")
TONE_MARKS = {"\u0300", "\u0301", "\u0304", "\u030C"}


def ranges_of(path, field):
    """(first, last, value) of each line of a property file."""
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = [part.strip() for part in line.split(";")]
            first, _, last = parts[0].partition("..")
            yield int(first, 16), int(last or first, 16), parts[field]


def unicode_data(folder):
    """code -> (name, category, combining class, decomposition), ranges filled in."""
    data = {}
    start = None
    with open(os.path.join(folder, "UnicodeData.txt"), encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split(";")
            code = int(fields[0], 16)
            entry = (fields[1], fields[2], int(fields[3]), fields[5])
            if fields[1].endswith(", First>"):
                start = code
                continue
            if fields[1].endswith(", Last>"):
                for inner in range(start, code + 1):
                    data[inner] = entry
                continue
            data[code] = entry
    return data


def kind_of(category):
    if category in ("Lu", "Lt"):
        return UPPER
    if category[0] == "L":
        return LETTER
    if category[0] == "M":
        return MARK
    if category[0] == "N":
        return DIGIT
    if category == "Zs":
        return BLANK
    if category[0] == "P":
        return PUNCTUATION
    if category[0] == "S":
        return SYMBOL
    if category == "Cf":
        return IGNORED
    return OTHER


def character_runs(folder, data):
    script = {}
    for first, last, name in ranges_of(os.path.join(folder, "Scripts.txt"), 1):
        number = SCRIPTS.index(name) if name in SCRIPTS else 0
        for code in range(first, last + 1):
            script[code] = number
    runs = []
    for code in range(0x110000):
        entry = data.get(code)
        value = (script.get(code, 0), kind_of(entry[1]) if entry else OTHER)
        if runs and runs[-1][2] == value and runs[-1][1] == code - 1:
            runs[-1][1] = code
        else:
            runs.append([code, code, value])
    return runs


def decompositions(data):
    """The canonical decompositions: code -> (first, second or 0)."""
    table = {}
    for code, (_, _, _, decomposition) in data.items():
        if decomposition and not decomposition.startswith("<"):
            parts = [int(part, 16) for part in decomposition.split()]
            table[code] = (parts[0], parts[1] if len(parts) > 1 else 0)
    return table


def exclusions(folder):
    excluded = set()
    path = os.path.join(folder, "DerivedNormalizationProps.txt")
    for first, last, name in ranges_of(path, 1):
        if name == "Full_Composition_Exclusion":
            excluded.update(range(first, last + 1))
    return excluded


def decomposed_fully(text, data):
    """The text with every decomposition of the database applied, compatibility
    ones included (NFKD without reordering, which no caller needs)."""
    out = ""
    for character in text:
        decomposition = data.get(ord(character), ("", "", 0, ""))[3]
        if decomposition:
            parts = decomposition.split()
            if parts[0].startswith("<"):
                parts = parts[1:]
            out += decomposed_fully("".join(chr(int(part, 16)) for part in parts), data)
        else:
            out += character
    return out


def plain_forms(data, script_of):
    """Each character beyond ASCII that has a plain form in ASCII: a Latin
    letter its letters without marks (code page 437's own included, for a
    word that goes plain whole), any other character its compatibility form
    where that is all printable ASCII (full-width letters, ligatures, the
    ideographic space)."""
    plain = {}
    latin = SCRIPTS.index("Latin")
    for code, (name, category, _, _) in data.items():
        if code < 0x80:
            continue
        character = chr(code)
        if character in PLAIN_OVERRIDES:
            plain[code] = PLAIN_OVERRIDES[character]
            continue
        decomposed = decomposed_fully(character, data)
        if script_of.get(code) != latin or category[0] != "L":
            if decomposed != character and all(0x20 <= ord(c) < 0x7F for c in decomposed):
                plain[code] = decomposed
            continue
        letters = "".join(c for c in decomposed if c.isascii() and c.isalpha())
        if not letters:
            named = NAMED_LETTER.match(name)
            if named and (len(named.group(2)) == 1 or named.group(3) is None):
                letters = named.group(2)
                if named.group(1) == "SMALL":
                    letters = letters.lower()
                elif len(letters) == 2:
                    letters = letters[0] + letters[1].lower()
        if letters and len(letters) <= 3:
            plain[code] = letters
    return {code: text for code, text in plain.items() if len(text) <= 8}


def toneless(reading, data):
    """A pinyin syllable without its tone mark, in code page 437 (ü is 0x81)."""
    letters = "".join(c for c in decomposed_fully(reading, data) if c not in TONE_MARKS)
    return letters.replace("u\u0308", "\x81").replace("e\u0302", "e")


def han_readings(folder, data):
    readings = {}
    with bz2.open(os.path.join(folder, "Unihan_Readings.txt.bz2"), "rt", encoding="utf-8") as lines:
        for line in lines:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t")
            if field == "kMandarin":
                readings[int(code[2:], 16)] = toneless(value.split()[0], data)
    return readings


def not_surely_composed(folder):
    """The characters that composing may change (NFC_QC No or Maybe)."""
    changing = set()
    path = os.path.join(folder, "DerivedNormalizationProps.txt")
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            parts = [part.strip() for part in line.split(";")]
            if len(parts) == 3 and parts[1] == "NFC_QC" and parts[2] in ("N", "M"):
                first, _, last = parts[0].partition("..")
                changing.update(range(int(first, 16), int(last or first, 16) + 1))
    return changing


def write_pages(out, runs, changing):
    """The script and kind of each character of the Basic Multilingual Plane
    (script << 4 | kind), and 0x100 where composing may change it, in pages
    of 256 that are alike shared."""
    values = [0] * 0x10000
    for first, last, (script, kind) in runs:
        for code in range(first, min(last, 0xFFFF) + 1):
            values[code] = script << 4 | kind | (0x100 if code in changing else 0)
    pages, index = [], []
    for start in range(0, 0x10000, 256):
        page = tuple(values[start:start + 256])
        if page not in pages:
            pages.append(page)
        index.append(pages.index(page))
    out.write("const std::uint8_t CHARACTER_PAGE_INDEX[256] = {\n")
    for i in range(0, 256, 16):
        out.write("    " + ", ".join(str(n) for n in index[i:i + 16]) + ",\n")
    out.write("};\nconst std::uint16_t CHARACTER_PAGES[][256] = {\n")
    for page in pages:
        out.write("    {\n")
        for i in range(0, 256, 16):
            out.write("        " + ", ".join(str(n) for n in page[i:i + 16]) + ",\n")
        out.write("    },\n")
    out.write("};\n\n")


def c_bytes(text):
    return "".join(c if c.isalnum() and c.isascii() else "\\%03o" % ord(c) for c in text)


def write_pool(out, name, words):
    """Words laid end to end in one array of bytes; each word's offset and length."""
    index = {}
    pool = ""
    for word in words:
        if word not in index:
            index[word] = len(pool)
            pool += word
    out.write("const char %s[] = \"" % name)
    for i in range(0, len(pool), 60):
        out.write("\"\n    \"" + c_bytes(pool[i:i + 60]))
    out.write("\";\n")
    return index


def main():
    folder, target = sys.argv[1], sys.argv[2]
    data = unicode_data(folder)
    runs = character_runs(folder, data)
    script_of = {}
    latin = SCRIPTS.index("Latin")
    for first, last, (script, _) in runs:
        if script == latin:
            for code in range(first, last + 1):
                script_of[code] = script
    decomposed = decompositions(data)
    excluded = exclusions(folder)
    plain = plain_forms(data, script_of)
    han = han_readings(folder, data)

    with open(target + ".new", "w", encoding="ascii") as out:
        out.write("// Made by tools/unicode_tables.py from the Unicode Character Database.\n")
        out.write("#include \"text/unicode_tables.h\"\n\n")
        out.write("const CharacterRun CHARACTER_RUNS[] = {\n")
        for first, last, (script, kind) in runs:
            out.write("    {0x%X, 0x%X, %d, %d},\n" % (first, last, script, kind))
        out.write("};\nconst std::size_t CHARACTER_RUN_COUNT = std::size(CHARACTER_RUNS);\n\n")
        write_pages(out, runs, not_surely_composed(folder))

        out.write("const Decomposition DECOMPOSITIONS[] = {\n")
        for code in sorted(decomposed):
            first, second = decomposed[code]
            out.write("    {0x%X, 0x%X, 0x%X, %d},\n" % (code, first, second,
                                                      1 if code in excluded else 0))
        out.write("};\nconst std::size_t DECOMPOSITION_COUNT = std::size(DECOMPOSITIONS);\n\n")

        classes = []
        for code in sorted(data):
            ccc = data[code][2]
            if ccc == 0:
                continue
            if classes and classes[-1][2] == ccc and classes[-1][1] == code - 1:
                classes[-1][1] = code
            else:
                classes.append([code, code, ccc])
        out.write("const CombiningClass COMBINING_CLASSES[] = {\n")
        for first, last, ccc in classes:
            out.write("    {0x%X, 0x%X, %d},\n" % (first, last, ccc))
        out.write("};\nconst std::size_t COMBINING_CLASS_COUNT = std::size(COMBINING_CLASSES);\n\n")

        compositions = sorted((decomposed[code][0], decomposed[code][1], code)
                              for code in decomposed
                              if decomposed[code][1] and code not in excluded)
        out.write("const Composition COMPOSITIONS[] = {\n")
        for first, second, code in compositions:
            out.write("    {0x%X, 0x%X, 0x%X},\n" % (first, second, code))
        out.write("};\nconst std::size_t COMPOSITION_COUNT = std::size(COMPOSITIONS);\n\n")

        codes = sorted(plain)
        index = write_pool(out, "PLAIN_BYTES", [plain[code] for code in codes])
        if max(index.values()) > 0xFFFF:
            sys.exit("unicode_tables.py: the plain forms outgrow their 16-bit offsets")
        out.write("const PlainForm PLAIN_FORMS[] = {\n")
        for code in codes:
            out.write("    {0x%X, %d, %d},\n" % (code, index[plain[code]], len(plain[code])))
        out.write("};\nconst std::size_t PLAIN_FORM_COUNT = std::size(PLAIN_FORMS);\n\n")

        codes = sorted(han)
        syllables = sorted(set(han.values()))
        index = write_pool(out, "HAN_SYLLABLE_BYTES", syllables)
        out.write("const SyllableText HAN_SYLLABLES[] = {\n")
        for syllable in syllables:
            out.write("    {%d, %d},\n" % (index[syllable], len(syllable)))
        out.write("};\n")
        number = {syllable: n for n, syllable in enumerate(syllables)}
        out.write("const char32_t HAN_CODES[] = {\n")
        for i in range(0, len(codes), 8):
            out.write("    " + ", ".join("0x%X" % code for code in codes[i:i + 8]) + ",\n")
        out.write("};\nconst std::uint16_t HAN_READINGS[] = {\n")
        for i in range(0, len(codes), 12):
            out.write("    " + ", ".join(str(number[han[code]]) for code in codes[i:i + 12])
                      + ",\n")
        out.write("};\nconst std::size_t HAN_COUNT = std::size(HAN_CODES);\n")
    os.replace(target + ".new", target)


if __name__ == "__main__":
    main()
