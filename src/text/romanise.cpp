// Romanisation by ICU's transliterators. Making one reads its rules from
// ICU's data, which takes some milliseconds (Han's readings over a hundred),
// so each is made once, on the first text that needs it; the entry form
// pays for it on the first key the PC lacks, never on the others.
#include "text/romanise.h"

#include "text/cp437.h"
#include "text/utf8.h"

#include <memory>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

namespace {

// A transliterator of ICU's by its id, or nullptr where ICU has none (its
// data missing, say): then only glibc's table answers.
std::unique_ptr<icu::Transliterator> made(const char* id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

icu::Transliterator* any_latin()
{
    static std::unique_ptr<icu::Transliterator> transliterator = made("Any-Latin");
    return transliterator.get();
}

icu::Transliterator* latin_ascii()
{
    static std::unique_ptr<icu::Transliterator> transliterator = made("Latin-ASCII");
    return transliterator.get();
}

icu::UnicodeString unicode_of(std::u32string_view characters)
{
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(characters.data()),
                                         static_cast<int32_t>(characters.size()));
}

// A character of ICU's answer in code page 437: itself, else Latin-ASCII's
// answer, else glibc's; false when none has one.
bool append_answer(std::string& bytes, char32_t character)
{
    if (int byte = cp437_byte(character); byte > 0) {
        bytes += static_cast<char>(byte);
        return true;
    }
    if (icu::Transliterator* ascii = latin_ascii()) {
        icu::UnicodeString plain(static_cast<UChar32>(character));
        ascii->transliterate(plain);
        std::string answer;
        bool all_in_cp437 = true;
        for (int32_t at = 0; at < plain.length(); at = plain.moveIndex32(at, 1)) {
            int byte = cp437_byte(static_cast<char32_t>(plain.char32At(at)));
            all_in_cp437 = all_in_cp437 && byte > 0;
            answer += static_cast<char>(byte);
        }
        if (all_in_cp437 && !answer.empty() &&
            plain != icu::UnicodeString(static_cast<UChar32>(character))) {
            bytes += answer;
            return true;
        }
    }
    std::string equivalent = cp437_equivalent(character);
    bytes += equivalent;
    return !equivalent.empty();
}

// A run of characters that code page 437 lacks, through Any-Latin.
void append_romanised(std::string& bytes, std::u32string_view run, std::u32string* left_out)
{
    icu::UnicodeString text = unicode_of(run);
    if (icu::Transliterator* latin = any_latin())
        latin->transliterate(text);
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
        auto character = static_cast<char32_t>(text.char32At(at));
        if (!append_answer(bytes, character) && left_out != nullptr)
            left_out->push_back(character);
    }
}

// Letters with their marks written apart ("e" and U+0301) joined into
// one, so that the PC's "é" is found for them.
std::u32string composed(std::u32string_view characters)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::u32string(characters);
    icu::UnicodeString text = nfc->normalize(unicode_of(characters), status);
    if (U_FAILURE(status))
        return std::u32string(characters);
    std::u32string joined;
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1))
        joined.push_back(static_cast<char32_t>(text.char32At(at)));
    return joined;
}

} // namespace

bool cp437_holds(std::string_view text)
{
    std::u32string characters;
    if (!decode_utf8(text, characters))
        return false;
    for (char32_t character : characters)
        if (cp437_byte(character) <= 0)
            return false;
    return true;
}

namespace {

bool is_greek(char32_t character)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(character), &status) == USCRIPT_GREEK;
}

// Which characters are romanised: those code page 437 lacks, and the Greek
// letters it has (its α, Σ, Ω, ...) where they stand in one word with Greek
// letters it lacks, so that "Ελλάδα" is "Elláda", not "Elláδα".
std::vector<bool> to_romanise(const std::u32string& text)
{
    std::vector<bool> romanise(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        romanise[i] = cp437_byte(text[i]) <= 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (romanise[i - 1] && is_greek(text[i - 1]) && is_greek(text[i]))
            romanise[i] = true;
    for (std::size_t i = text.size(); i-- > 1;)
        if (romanise[i] && is_greek(text[i]) && is_greek(text[i - 1]))
            romanise[i - 1] = true;
    return romanise;
}

} // namespace

std::string cp437_romanised(std::u32string_view characters, std::u32string* left_out)
{
    std::u32string text = composed(characters);
    std::vector<bool> romanise = to_romanise(text);
    std::string bytes;
    for (std::size_t at = 0; at < text.size();) {
        if (!romanise[at]) {
            bytes += static_cast<char>(cp437_byte(text[at]));
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && romanise[end])
            ++end;
        append_romanised(bytes, std::u32string_view(text).substr(at, end - at), left_out);
        at = end;
    }
    return bytes;
}
