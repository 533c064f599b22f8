// The encodings of the sheets people keep: UTF-8, UTF-16 and UTF-32 by
// their marks, and the 8-bit code pages of older spreadsheets, found by
// ICU's detector. The bytes are converted by glibc's iconv, or by ICU for
// the names only ICU knows.
//
// ICU's detector rather than libuchardet: on the short Western sheets
// collectors keep, uchardet 0.0.7 names IBM852 or ISO-8859-2 for plain
// Windows-1252 ("Sigur Rós", "Ágætis byrjun"), where ICU names ISO-8859-1.
#include "convert/encoding.h"
#include "text/printable.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace {

// Bytes converted to UTF-8, or where the first byte that is no character
// of the encoding stands.
struct Converted {
    bool fine = true;
    std::string text;
    std::size_t bad_at = 0; // the byte that is no character, when not fine
    bool cut_off = false;   // the bytes end inside a character
};

// By glibc's iconv; nullopt for a name it does not know.
std::optional<Converted> through_iconv(std::string_view bytes, const std::string& encoding)
{
    iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    Converted converted;
    converted.text.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::size_t written = 0;
    while (in_left > 0) {
        char* out = converted.text.data() + written;
        std::size_t out_left = converted.text.size() - written;
        std::size_t done = iconv(converter, &in, &in_left, &out, &out_left);
        written = converted.text.size() - out_left;
        if (done != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            converted.text.resize(converted.text.size() * 2);
            continue;
        }
        // EILSEQ: no character; EINVAL: a character cut off at the end.
        converted.fine = false;
        converted.cut_off = errno == EINVAL;
        converted.bad_at = bytes.size() - in_left;
        break;
    }
    // A stateful encoding (ISO-2022-JP, say) ends in its initial state.
    if (converted.fine) {
        converted.text.resize(written + 16);
        char* out = converted.text.data() + written;
        std::size_t out_left = 16;
        iconv(converter, nullptr, nullptr, &out, &out_left);
        written += 16 - out_left;
    }
    iconv_close(converter);
    converted.text.resize(written);
    return converted;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// By ICU; nullopt for a name it does not know.
std::optional<Converted> through_icu(std::string_view bytes, const std::string& encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(encoding.c_str(), &status));
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    std::vector<UChar> units(bytes.size() * 2 + 16);
    const char* source = bytes.data();
    // How many units are written, counted apart from any pointer into them,
    // since a larger buffer takes their place when they do not fit.
    std::size_t used = 0;
    Converted converted;
    for (;;) {
        UChar* target = units.data() + used;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source,
                       bytes.data() + bytes.size(), nullptr, true, &status);
        used = static_cast<std::size_t>(target - units.data());
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        units.resize(units.size() * 2);
    }
    if (U_FAILURE(status)) {
        char invalid[32];
        int8_t length = sizeof invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidChars(converter.get(), invalid, &length, &ignored);
        converted.fine = false;
        converted.cut_off = status == U_TRUNCATED_CHAR_FOUND;
        converted.bad_at =
            static_cast<std::size_t>(source - bytes.data()) - static_cast<std::size_t>(length);
    }
    int32_t size = 0;
    status = U_ZERO_ERROR;
    int32_t units_used = static_cast<int32_t>(used);
    u_strToUTF8(nullptr, 0, &size, units.data(), units_used, &status);
    converted.text.resize(static_cast<std::size_t>(size));
    status = U_ZERO_ERROR;
    u_strToUTF8(converted.text.data(), size, &size, units.data(), units_used, &status);
    return converted;
}

std::optional<Converted> converted_from(std::string_view bytes, const std::string& encoding)
{
    std::optional<Converted> converted = through_iconv(bytes, encoding);
    return converted ? converted : through_icu(bytes, encoding);
}

// The line of a byte: one more than the line ends before it.
long line_of(std::string_view bytes, std::size_t at)
{
    return 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n');
}

std::string hex_byte(unsigned char byte)
{
    char shown[8];
    std::snprintf(shown, sizeof shown, "0x%02X", byte);
    return shown;
}

// The bytes in UTF-8, or an error at the line of the first byte that is no
// character of the encoding.
std::optional<std::string> utf8_from(std::string_view bytes, const std::string& encoding,
                                     const std::string& shown_name, Report& report)
{
    std::optional<Converted> converted = converted_from(bytes, encoding);
    if (!converted) {
        report.error("neither iconv nor ICU knows the encoding " + value_shown(encoding));
        return std::nullopt;
    }
    if (!converted->fine) {
        // The line as the text converted so far counts it.
        long line = 1 + std::count(converted->text.begin(), converted->text.end(), '\n');
        std::string what =
            !converted->cut_off && converted->bad_at < bytes.size()
                ? "the byte " + hex_byte(static_cast<unsigned char>(bytes[converted->bad_at])) +
                      " is no character of " + shown_name
                : "the last character is cut off";
        report.error(line, what + "; --encoding gives another encoding");
        return std::nullopt;
    }
    return std::move(converted->text);
}

std::string upper(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// What the detector is shown: the start of the file, whose words tell it
// the language, then the lines further on that hold bytes outside ASCII,
// which are all that tells one code page from another; 64 KiB in all.
std::string telling_lines(std::string_view bytes)
{
    constexpr std::size_t START = 16 * 1024, MOST = 64 * 1024;
    std::size_t start_end = bytes.size() <= START ? bytes.size() : bytes.find('\n', START);
    start_end = std::min(start_end, bytes.size());
    std::string lines(bytes.substr(0, start_end));
    for (std::size_t at = start_end; at < bytes.size() && lines.size() < MOST;) {
        std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
        std::string_view line = bytes.substr(at, end - at);
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            lines += line;
        at = end;
    }
    return lines;
}

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// The encoding ICU's detector names for a text that is not UTF-8: of its
// answers, the surest that is a code page (not a Unicode form without its
// mark, a 7-bit form, or EBCDIC) and not a mere guess. ISO-8859-1 is read
// as WINDOWS-1252, as browsers read it: the same letters, and the quotes
// and dashes Windows writes in the bytes 0x80 to 0x9F.
std::optional<std::string> detected_encoding(std::string_view bytes)
{
    std::string sample = telling_lines(bytes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    constexpr int32_t GUESS = 10; // the confidence ICU gives what it cannot rule out
    for (int32_t i = 0; i < count; ++i) {
        std::string name = upper(ucsdet_getName(matches[i], &status));
        int32_t confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_FAILURE(status) || confidence <= GUESS)
            break;
        if (name.starts_with("UTF-") || name.starts_with("ISO-2022") || name.starts_with("IBM42"))
            continue;
        return name == "ISO-8859-1" ? "WINDOWS-1252" : name;
    }
    return std::nullopt;
}

bool starts_with_bytes(std::string_view bytes, std::string_view start)
{
    return bytes.substr(0, start.size()) == start;
}

// A spreadsheet program's own file, by its first bytes: what it is, or
// nullptr.
const char* spreadsheet_file(std::string_view bytes)
{
    using namespace std::string_view_literals;
    if (starts_with_bytes(bytes, "PK\x03\x04"sv))
        return "a ZIP archive, as .xlsx and .ods files are";
    if (starts_with_bytes(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv))
        return "an OLE2 file, as .xls files are";
    return nullptr;
}

// UTF-16 and UTF-32 by their byte-order marks: the encoding and the
// mark's length.
std::optional<std::pair<const char*, std::size_t>> unicode_form(std::string_view bytes)
{
    using namespace std::string_view_literals;
    static constexpr std::array<std::tuple<std::string_view, const char*>, 4> FORMS = {{
        {"\xFF\xFE\x00\x00"sv, "UTF-32LE"},
        {"\x00\x00\xFE\xFF"sv, "UTF-32BE"},
        {"\xFF\xFE"sv, "UTF-16LE"},
        {"\xFE\xFF"sv, "UTF-16BE"},
    }};
    for (const auto& [mark, name] : FORMS)
        if (starts_with_bytes(bytes, mark))
            return std::pair(name, mark.size());
    return std::nullopt;
}

std::string without_utf8_mark(std::string text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return text;
}

} // namespace

bool knows_encoding(const std::string& name)
{
    // iconv takes "" for the locale's encoding, which is no name to give.
    return !name.empty() && converted_from("", name).has_value();
}

std::size_t first_byte_not_utf8(std::string_view bytes)
{
    const auto* text = reinterpret_cast<const uint8_t*>(bytes.data());
    auto length = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
    for (int32_t at = 0; at < length;) {
        // Most of a sheet is ASCII: eight bytes at a time while none is more.
        std::uint64_t eight;
        if (at + 8 <= length && (std::memcpy(&eight, text + at, 8), (eight & HIGH_BITS) == 0)) {
            at += 8;
            continue;
        }
        int32_t start = at;
        if (text[at] < 0x80) {
            ++at;
            continue;
        }
        UChar32 character = 0;
        U8_NEXT(text, at, length, character);
        if (character < 0)
            return static_cast<std::size_t>(start);
    }
    return std::string_view::npos;
}

std::optional<std::string> utf8_of_sheet(std::string_view bytes,
                                         const std::optional<std::string>& encoding, Report& report)
{
    if (const char* kind = spreadsheet_file(bytes)) {
        report.error(std::string("a spreadsheet program's own file (") + kind +
                     "), not CSV: save it as CSV (comma or semicolon separated) and give that "
                     "file");
        return std::nullopt;
    }
    auto form = encoding ? std::nullopt : unicode_form(bytes);
    if (encoding || form) {
        std::optional<std::string> text =
            encoding ? utf8_from(bytes, *encoding, printable_utf8(upper(*encoding)), report)
                     : utf8_from(bytes.substr(form->second), form->first, form->first, report);
        return text ? std::optional(without_utf8_mark(std::move(*text))) : std::nullopt;
    }
    if (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        report.error("no text: it holds NUL bytes (the first on line " +
                     std::to_string(line_of(bytes, nul)) +
                     "), as audio files, pictures and programs do, so it is not read");
        return std::nullopt;
    }
    std::size_t bad = first_byte_not_utf8(bytes);
    if (bad == std::string_view::npos)
        return without_utf8_mark(std::string(bytes));
    std::optional<std::string> found = detected_encoding(bytes);
    std::optional<Converted> converted;
    if (found)
        converted = converted_from(bytes, *found);
    if (!converted || !converted->fine) {
        report.error(line_of(bytes, bad),
                     "the first text that is not UTF-8 (the byte " +
                         hex_byte(static_cast<unsigned char>(bytes[bad])) +
                         "), and the file's encoding can't be told: give it with --encoding "
                         "(such as --encoding WINDOWS-1252, or --encoding CP437 for a PC's "
                         "file)");
        return std::nullopt;
    }
    report.warning("not UTF-8: read as " + *found + " (--encoding gives another)");
    return std::move(converted->text);
}
