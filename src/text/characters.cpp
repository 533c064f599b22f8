// Lookups in the tables that the build makes from the Unicode Character
// Database, and composition by them.
#include "text/characters.h"

#include <algorithm>

namespace {

// Looks characters up in sorted tables by binary search, or in two steps through pages up to
// U+FFFF, and brings texts into composed form. For that, composed splits each character as far as
// it goes, sorts the marks behind each letter, then joins letters and marks again; the last pass
// relies on the order the second one makes. surely_composed tells a caller cheaply when all this
// can be skipped. The searches work only while the tables ascend by character.
template <typename Run>
const Run* run_holding(const Run* runs, std::size_t count, char32_t character)
{
    const Run* end = runs + count;
    // Finds the first run that starts beyond the character, so only the run before it can hold it.
    // With runs 10-20 and 30-40, 25 leads back to 10-20 and fails the check against `last`.
    const Run* run = std::upper_bound(runs, end, character,
                                      [](char32_t c, const Run& r) { return c < r.first; });
    if (run == runs)
        return nullptr;
    --run;
    return character <= run->last ? run : nullptr;
}

const CharacterRun* character_run(char32_t character)
{
    return run_holding(CHARACTER_RUNS, CHARACTER_RUN_COUNT, character);
}

int combining_class(char32_t character)
{
    // Unicode's combining marks begin at U+0300, so most Latin text is spared the search.
    if (character < 0x300)
        return 0;
    const CombiningClass* run = run_holding(COMBINING_CLASSES, COMBINING_CLASS_COUNT, character);
    return run ? run->value : 0;
}

const Decomposition* decomposition_of(char32_t character)
{
    const Decomposition* end = DECOMPOSITIONS + DECOMPOSITION_COUNT;
    const Decomposition* found =
        std::lower_bound(DECOMPOSITIONS, end, character,
                         [](const Decomposition& d, char32_t c) { return d.code < c; });
    return found != end && found->code == character ? found : nullptr;
}

// Hangul syllables decompose and compose by arithmetic, not by table.
constexpr char32_t HANGUL_FIRST = 0xAC00;
// TRAILING_FIRST lies one before the first real trailing consonant, so that offset 0 can mean a
// syllable without one.
constexpr char32_t LEADING_FIRST = 0x1100, VOWEL_FIRST = 0x1161, TRAILING_FIRST = 0x11A7;
constexpr char32_t LEADINGS = 19, VOWELS = 21, TRAILINGS = 28;
constexpr char32_t HANGUL_COUNT = LEADINGS * VOWELS * TRAILINGS;

void append_decomposed(std::u32string& out, char32_t character)
{
    if (character >= HANGUL_FIRST && character < HANGUL_FIRST + HANGUL_COUNT) {
        // U+D55C has index 10588: leading 18, vowel 0, trailing 4, which gives U+1112, U+1161,
        // U+11AB.
        char32_t index = character - HANGUL_FIRST;
        out += LEADING_FIRST + index / (VOWELS * TRAILINGS);
        out += VOWEL_FIRST + index % (VOWELS * TRAILINGS) / TRAILINGS;
        if (index % TRAILINGS != 0)
            out += TRAILING_FIRST + index % TRAILINGS;
        return;
    }
    // Recurses because a part may itself split: U+1EA4 gives U+00C2 and U+0301, and U+00C2 gives A
    // and U+0302. A `second` of 0 marks a character that maps to a single other one.
    if (const Decomposition* d = character >= 0xC0 ? decomposition_of(character) : nullptr) {
        append_decomposed(out, d->first);
        if (d->second != 0)
            append_decomposed(out, d->second);
        return;
    }
    out += character;
}

// The character two compose into, or 0.
char32_t composition_of(char32_t first, char32_t second)
{
    if (first >= LEADING_FIRST && first < LEADING_FIRST + LEADINGS && second >= VOWEL_FIRST &&
        second < VOWEL_FIRST + VOWELS)
        return HANGUL_FIRST +
               ((first - LEADING_FIRST) * VOWELS + (second - VOWEL_FIRST)) * TRAILINGS;
    // A trailing consonant joins only a syllable that has none yet, hence the remainder of 0:
    // U+1112 and U+1161 make U+D558, which with U+11AB makes U+D55C.
    if (first >= HANGUL_FIRST && first < HANGUL_FIRST + HANGUL_COUNT &&
        (first - HANGUL_FIRST) % TRAILINGS == 0 && second > TRAILING_FIRST &&
        second < TRAILING_FIRST + TRAILINGS)
        return first + (second - TRAILING_FIRST);
    const Composition* end = COMPOSITIONS + COMPOSITION_COUNT;
    // The table is ordered by `first`, then by `second`; the comparison must match that order.
    const Composition* found = std::lower_bound(
        COMPOSITIONS, end, std::pair{first, second},
        [](const Composition& c, std::pair<char32_t, char32_t> key) {
            return c.first != key.first ? c.first < key.first : c.second < key.second;
        });
    return found != end && found->first == first && found->second == second ? found->composed : 0;
}

// Marks of one letter in the order of their classes (a stable sort keeps
// those of one class as written).
void reorder_marks(std::u32string& text)
{
    // Characters of class 0 stay where they are and bound each sort, so no mark passes from one
    // letter to another. U+0301 (230) before U+0323 (220) changes places with it.
    for (std::size_t at = 0; at < text.size();) {
        if (combining_class(text[at]) == 0) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && combining_class(text[end]) != 0)
            ++end;
        std::stable_sort(
            text.begin() + long(at), text.begin() + long(end),
            [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
        at = end;
    }
}

// Reads at `at` and writes at `kept`, which never overtakes it, so one buffer serves both.
// `starter` is the place of the last kept character of class 0, and `last_class` the class of what
// was kept after it, 0 if nothing was.
void compose_in_place(std::u32string& text)
{
    if (text.empty())
        return;
    std::size_t starter = 0;
    // 256 is above every combining class, so the character right after a leading mark counts as
    // blocked.
    int last_class = combining_class(text[0]) == 0 ? 0 : 256;
    std::size_t kept = 1;
    for (std::size_t at = 1; at < text.size(); ++at) {
        char32_t character = text[at];
        int character_class = combining_class(character);
        // A kept mark of equal or higher class bars the way to the letter: in a, U+0313, U+0301
        // both marks are of class 230, so the U+0301 stays apart. After U+0331 (220) it would
        // still join the a.
        bool blocked = last_class != 0 && last_class >= character_class;
        if (!blocked && (last_class != 0 || kept == starter + 1)) {
            if (char32_t both = composition_of(text[starter], character); both != 0) {
                // The joined character is not kept, and `last_class` stays as it was, so the next
                // mark can join the result: e, U+0323, U+0302 becomes U+1EB9, then U+1EC7.
                text[starter] = both;
                continue;
            }
        }
        if (character_class == 0) {
            starter = kept;
            last_class = 0;
        } else {
            last_class = character_class;
        }
        text[kept++] = character;
    }
    text.resize(kept);
}

} // namespace

namespace {

// Only for characters up to U+FFFF; callers check first. The high byte picks the page and the low
// byte the entry, whose bits 0-3 hold the kind, bits 4-7 the script, and bit 8 whether composing
// may change the character.
unsigned page_entry(char32_t character)
{
    return CHARACTER_PAGES[CHARACTER_PAGE_INDEX[character >> 8]][character & 0xFF];
}

} // namespace

CharacterKind kind_of(char32_t character)
{
    if (character <= 0xFFFF)
        return static_cast<CharacterKind>(page_entry(character) & 0x0F);
    const CharacterRun* run = character_run(character);
    return run ? static_cast<CharacterKind>(run->kind) : CharacterKind::other;
}

Script script_of(char32_t character)
{
    if (character <= 0xFFFF)
        return static_cast<Script>(page_entry(character) >> 4 & 0x0F);
    const CharacterRun* run = character_run(character);
    return run ? static_cast<Script>(run->script) : Script::other;
}

std::u32string composed(std::u32string_view characters)
{
    std::u32string text;
    text.reserve(characters.size());
    for (char32_t character : characters)
        append_decomposed(text, character);
    reorder_marks(text);
    compose_in_place(text);
    return text;
}

bool surely_composed(std::u32string_view characters)
{
    for (char32_t character : characters) {
        // Splitting and joining a character below U+0300 gives it back, and it can only be altered
        // by a later one, which this loop tests itself.
        if (character < 0x300)
            continue;
        // Beyond the Basic Multilingual Plane only the ideographs of
        // compatibility and a few marks and symbols change.
        bool may_change = character > 0xFFFF
                              ? character >= 0x2F800 || kind_of(character) != CharacterKind::letter
                              : (page_entry(character) & 0x100) != 0;
        if (may_change)
            return false;
    }
    return true;
}

std::string_view plain_form(char32_t character)
{
    const PlainForm* end = PLAIN_FORMS + PLAIN_FORM_COUNT;
    const PlainForm* found = std::lower_bound(
        PLAIN_FORMS, end, character, [](const PlainForm& p, char32_t c) { return p.code < c; });
    if (found == end || found->code != character)
        return {};
    // The view points into the table's bytes without a copy; its length alone marks the end.
    return std::string_view(PLAIN_BYTES + found->offset, found->length);
}

std::string_view mandarin_reading(char32_t character)
{
    const char32_t* end = HAN_CODES + HAN_COUNT;
    const char32_t* found = std::lower_bound(HAN_CODES, end, character);
    if (found == end || *found != character)
        return {};
    // HAN_CODES and HAN_READINGS run in parallel: the place of the code found is the place of its
    // syllable number, so characters read alike can share one syllable.
    const SyllableText& syllable = HAN_SYLLABLES[HAN_READINGS[found - HAN_CODES]];
    return std::string_view(HAN_SYLLABLE_BYTES + syllable.offset, syllable.length);
}
