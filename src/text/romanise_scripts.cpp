// The scripts in Latin letters, each by the system its readers use for
// names: BGN/PCGN and the national systems for Cyrillic, ELOT 743 for
// Greek, Hepburn for kana, the Revised Romanization for Hangul.
#include "text/romanise_scripts.h"

#include "text/characters.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Takes its answer from kind_of, so a mark, a digit or a letter without case counts as not upper.
// The Cyrillic and Armenian readers go through it, while Greek keeps its own flag in GreekLetter.
bool is_upper(char32_t character)
{
    return kind_of(character) == CharacterKind::upper;
}

// ---- Cyrillic -------------------------------------------------------------

char32_t cyrillic_lower(char32_t c)
{
    // The folding goes block by block, as the distance between capital and small differs: А
    // (U+0410) is 0x20 below а (U+0430).
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    // Ѐ to Џ lie 0x50 below their small letters: Ё (U+0401) becomes ё (U+0451).
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // Here capitals and small letters alternate, the capital on the even code: Ґ (U+0490) becomes
    // ґ (U+0491). U+0482 to U+0489 are a sign and combining marks, not pairs of letters, and must
    // stay as they are.
    if (c >= 0x460 && c <= 0x52F && c % 2 == 0 && (c < 0x482 || c > 0x489) && c != 0x4C0)
        return c + 1;
    if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 1)
        return c + 1;
    // а to џ come back unchanged, so a caller may pass either case without asking first.
    return c;
}

// а to я (U+0430 to U+044F) in Russian, as BGN/PCGN writes it in ASCII.
constexpr std::array<const char*, 32> RUSSIAN = {
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};

// The letters beyond Russian's, in every language that writes them.
const char* other_cyrillic(char32_t lower)
{
    // Asked last, after the rules of the language and the RUSSIAN table. The ё of Russian and
    // Belarusian and the є and ї of Ukrainian are settled before this, so a change to them here
    // does not reach those languages.
    switch (lower) {
    case U'ё': return "yo";
    case U'і': return "i";
    case U'ї': return "yi";
    case U'є': return "ye";
    case U'ґ': return "g";
    case U'ў': return "w";
    case U'ђ': return "dj";
    case U'ћ': return "c";
    case U'џ': return "dz";
    case U'љ': return "lj";
    case U'њ': return "nj";
    case U'ј': return "j";
    case U'ѓ': return "gj";
    case U'ќ': return "kj";
    case U'ѕ': return "dz";
    case U'ә': return "a";
    case U'ғ': return "gh";
    case U'қ': return "q";
    case U'ң': return "ng";
    case U'ө': return "o";
    case U'ұ': return "u";
    case U'ү': return "u";
    case U'һ': return "h";
    case U'ѣ': return "e";
    // nullptr means the letter is unknown here, which cyrillic_letter turns into an empty text.
    default: return nullptr;
    }
}

// The letters that Serbian and Macedonian write otherwise than Russian, in
// their own Latin alphabets folded to ASCII.
const char* south_slavic(char32_t lower)
{
    // These letters lie within а to я as well, so this must be asked before RUSSIAN, or ж would
    // come out as "zh" and not "z". The accents of the Latin alphabets are dropped, so ц and ч
    // both become "c".
    switch (lower) {
    case U'ж': return "z";
    case U'й': return "j";
    case U'х': return "h";
    case U'ц': return "c";
    case U'ч': return "c";
    case U'ш': return "s";
    default: return nullptr;
    }
}

// One letter in context: where it stands in the word and what is before it.
std::string cyrillic_letter(char32_t lower, char32_t before, bool word_start,
                            CyrillicLanguage language)
{
    using L = CyrillicLanguage;
    // The signs write nothing themselves, but they keep a following е apart from the consonant:
    // Съезд is "Syezd". U+02BC is the apostrophe that does the work of the hard sign.
    bool after_sign = before == U'ь' || before == U'ъ' || before == U'\u02BC';
    // A letter that south_slavic does not know falls through to the common tables, so б comes from
    // RUSSIAN and љ from other_cyrillic.
    if (language == L::serbian || language == L::macedonian) {
        if (const char* own = south_slavic(lower))
            return own;
    }
    if (language == L::ukrainian) {
        // Ukraine's national system of 2010: iotated vowels as "y" only at
        // the start of a word.
        switch (lower) {
        // After з the г needs its "g", as "zh" would read as ж: Згурський is "Zghurskyi".
        case U'г': return before == U'з' ? "gh" : "h";
        case U'и': return "y";
        case U'є': return word_start ? "ye" : "ie";
        case U'ї': return word_start ? "yi" : "i";
        case U'й': return word_start ? "y" : "i";
        case U'ю': return word_start ? "yu" : "iu";
        case U'я': return word_start ? "ya" : "ia";
        // The other letters are shared; і, which is "i" beside the "y" of и, comes from
        // other_cyrillic.
        default: break;
        }
    }
    if (language == L::belarusian && lower == U'г')
        return "h";
    if (language == L::russian || language == L::belarusian) {
        // At the start of a word or after a sign е is "ye", elsewhere "e": Есенин is "Yesenin".
        // The other languages skip this block and get the plain "e" of the table.
        if (lower == U'е')
            return word_start || after_sign ? "ye" : "e";
        if (lower == U'ё') {
            // After these consonants the "y" is dropped: Хрущёв is "Khrushchov", not
            // "Khrushchyov".
            bool hushing = before == U'ж' || before == U'ч' || before == U'ш' || before == U'щ' ||
                           before == U'ц';
            return hushing ? "o" : "yo";
        }
    }
    // The bounds keep the index within the 32 entries, я being the last at 31. The signs ъ and ь
    // have empty entries, so they vanish without a rule of their own.
    if (lower >= 0x430 && lower <= 0x44F)
        return RUSSIAN[lower - 0x430];
    if (const char* other = other_cyrillic(lower))
        return other;
    // A letter that no table has writes nothing and is not reported here.
    return {};
}

// ---- Greek ----------------------------------------------------------------

struct GreekLetter {
    char32_t base; // small, without marks
    // The marks are kept apart from the base because they decide whether two vowels are read as
    // one: an accent on the first or a diaeresis on the second separates them.
    bool upper, accent, diaeresis;
};

// Splits a letter into its base and its marks, so that the rules for pairs in romanise_greek
// compare bases alone. The final ς becomes σ, so those rules need no case for it.
GreekLetter greek_letter(char32_t c)
{
    // A character that is not matched below stays its own base, without case or marks.
    GreekLetter letter{c, false, false, false};
    switch (c) {
    case U'Ά': letter = {U'α', true, true, false}; break;
    case U'Έ': letter = {U'ε', true, true, false}; break;
    case U'Ή': letter = {U'η', true, true, false}; break;
    case U'Ί': letter = {U'ι', true, true, false}; break;
    case U'Ό': letter = {U'ο', true, true, false}; break;
    case U'Ύ': letter = {U'υ', true, true, false}; break;
    case U'Ώ': letter = {U'ω', true, true, false}; break;
    case U'Ϊ': letter = {U'ι', true, false, true}; break;
    case U'Ϋ': letter = {U'υ', true, false, true}; break;
    case U'ά': letter = {U'α', false, true, false}; break;
    case U'έ': letter = {U'ε', false, true, false}; break;
    case U'ή': letter = {U'η', false, true, false}; break;
    case U'ί': letter = {U'ι', false, true, false}; break;
    case U'ό': letter = {U'ο', false, true, false}; break;
    case U'ύ': letter = {U'υ', false, true, false}; break;
    case U'ώ': letter = {U'ω', false, true, false}; break;
    case U'ϊ': letter = {U'ι', false, false, true}; break;
    case U'ϋ': letter = {U'υ', false, false, true}; break;
    case U'ΐ': letter = {U'ι', false, true, true}; break;
    case U'ΰ': letter = {U'υ', false, true, true}; break;
    case U'ς': letter = {U'σ', false, false, false}; break;
    default:
        // The plain capitals lie 0x20 below the small ones: Α (U+0391) becomes α (U+03B1). The
        // marked capitals are outside this range, so they need their own cases above.
        if (c >= U'Α' && c <= U'Ω') {
            letter.base = c + 0x20;
            letter.upper = true;
        }
        break;
    }
    return letter;
}

const char* greek_plain(char32_t base)
{
    // One entry for each code from α (U+03B1) to ω (U+03C9). There are two "s" because ς has a
    // code of its own just before σ; without its place everything from σ on would shift by one.
    static constexpr std::array<const char*, 25> LETTERS = {
        "a", "v", "g", "d", "e", "z", "i", "th", "i", "k",  "l",  "m", "n",
        "x", "o", "p", "r", "s", "s", "t", "y",  "f", "ch", "ps", "o"};
    if (base >= U'α' && base <= U'ω')
        return LETTERS[base - U'α'];
    // A base outside the alphabet is read as nothing, so the caller can append the result
    // unchecked.
    return "";
}

// Decides the υ of αυ, ευ and ηυ: "f" before one of these, "v" before other letters. It expects a
// base from greek_letter, so ς needs no case here.
bool greek_voiceless(char32_t base)
{
    switch (base) {
    case U'θ':
    case U'κ':
    case U'ξ':
    case U'π':
    case U'σ':
    case U'τ':
    case U'φ':
    case U'χ':
    case U'ψ': return true;
    default: return false;
    }
}

// ---- kana -----------------------------------------------------------------

// The hiragana from ぁ (U+3041) to ゖ (U+3096) in Hepburn; katakana are
// read as the hiragana 0x60 below them. っ (U+3063) is "" and doubles the
// next consonant.
constexpr std::array<const char*, 86> HIRAGANA = {
    "a",  "a",  "i",   "i",  "u",  "u",   "e",  "e",   "o",  "o",  "ka", "ga", "ki", "gi", "ku",
    "gu", "ke", "ge",  "ko", "go", "sa",  "za", "shi", "ji", "su", "zu", "se", "ze", "so", "zo",
    "ta", "da", "chi", "ji", "",   "tsu", "zu", "te",  "de", "to", "do", "na", "ni", "nu", "ne",
    "no", "ha", "ba",  "pa", "hi", "bi",  "pi", "fu",  "bu", "pu", "he", "be", "pe", "ho", "bo",
    "po", "ma", "mi",  "mu", "me", "mo",  "ya", "ya",  "yu", "yu", "yo", "yo", "ra", "ri", "ru",
    "re", "ro", "wa",  "wa", "i",  "e",   "o",  "n",   "vu", "ka", "ke"};

// These join the syllable before them. The small っ is absent, as romanise_kana handles it by
// itself, and the small ゕ and ゖ are read as full syllables. Katakana must go through as_hiragana
// first.
bool is_small_kana(char32_t h)
{
    switch (h) {
    case 0x3041:
    case 0x3043:
    case 0x3045:
    case 0x3047:
    case 0x3049:
    case 0x3083:
    case 0x3085:
    case 0x3087:
    case 0x308E: return true;
    default: return false;
    }
}

// シ (U+30B7) becomes し (U+3057), so one table serves both scripts. What lies outside ァ to ヶ, such
// as ー or ヷ, passes through unchanged.
char32_t as_hiragana(char32_t c)
{
    return c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c;
}

std::string kana_syllable(char32_t h)
{
    // The last index is 0x3096 - 0x3041 = 85, the end of the 86 entries.
    if (h >= 0x3041 && h <= 0x3096)
        return HIRAGANA[h - 0x3041];
    // These katakana have no hiragana 0x60 below them, so as_hiragana leaves them alone and they
    // are read by their own codes.
    switch (h) {
    case 0x30F7: return "va";
    case 0x30F8: return "vi";
    case 0x30F9: return "ve";
    case 0x30FA: return "vo";
    // An empty text tells romanise_kana that the character is no syllable and is to be passed
    // over.
    default: return {};
    }
}

// ---- Hangul ---------------------------------------------------------------

constexpr std::array<const char*, 19> HANGUL_INITIALS = {"g",  "kk", "n", "d",  "tt", "r", "m",
                                                         "b",  "pp", "s", "ss", "",   "j", "jj",
                                                         "ch", "k",  "t", "p",  "h"};
// Indexed by the vowel number that romanise_hangul works out of the code point, so the order is
// Unicode's and must not be rearranged. The same holds for the initials and the finals.
constexpr std::array<const char*, 21> HANGUL_VOWELS = {"a",  "ae", "ya", "yae", "eo", "e",  "yeo",
                                                       "ye", "o",  "wa", "wae", "oe", "yo", "u",
                                                       "wo", "we", "wi", "yu",  "eu", "ui", "i"};
// Each final as it sounds at the end of a syllable, and the initial that
// it becomes before a vowel (its second consonant, for a double final).
constexpr std::array<const char*, 28> HANGUL_FINALS = {
    "",  "k", "k", "k", "n", "n", "n", "t",  "l", "k", "m", "l", "l", "l",
    "p", "l", "m", "p", "p", "t", "t", "ng", "t", "t", "k", "t", "p", "t"};
// Read together with HANGUL_LEFT at the same index. For ㄺ (9) "l" stays and "g" moves: 읽어 is
// "ilgeo". For ㄶ (6) nothing stays and "n" moves, the ㅎ being silent: 많아 is "mana".
constexpr std::array<const char*, 28> HANGUL_CARRIED = {
    "",  "g", "kk", "s", "n", "j", "n",  "d",  "r", "g",  "m", "b", "s", "t",
    "p", "r", "m",  "b", "s", "s", "ss", "ng", "j", "ch", "k", "t", "p", "h"};
// The first consonant that stays behind, for a double final carried over.
constexpr std::array<const char*, 28> HANGUL_LEFT = {"",  "",  "",  "k", "",  "n", "", "", "",  "l",
                                                     "l", "l", "l", "l", "l", "",  "", "", "p", "",
                                                     "",  "",  "",  "",  "",  "",  "", ""};

// Indexes into the three tables of finals. FINAL_K, FINAL_T and FINAL_P also stand for the whole
// class that final_class returns.
constexpr int HANGUL_NO_FINAL = 0, FINAL_K = 1, FINAL_N = 4, FINAL_T = 7, FINAL_L = 8, FINAL_P = 17,
              FINAL_NG = 21, FINAL_H = 27;
// Indexes into HANGUL_INITIALS; the silent one is ㅇ, whose entry is empty.
constexpr int INITIAL_N = 2, INITIAL_R = 5, INITIAL_M = 6, INITIAL_SILENT = 11;

// The sound of a final as its class: k, t, p, or the others themselves.
int final_class(int final)
{
    // The groups match the finals that HANGUL_FINALS writes "k", "t" and "p", and the two must be
    // kept in step. ㅆ (20) thus counts as t, which lets it turn into "n" before ㄴ: 있는 is "inneun".
    switch (final) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 24: return FINAL_K;
    case 7:
    case 19:
    case 20:
    case 22:
    case 23:
    case 25:
    case 27: return FINAL_T;
    case 17:
    case 18:
    case 26:
    case 14: return FINAL_P;
    default: return final;
    }
}

// ---- Hebrew and Arabic ----------------------------------------------------

const char* hebrew_consonant(char32_t c, bool hard)
{
    // An empty text and nullptr differ: א and ע are silent but known, so their vowel is still
    // written, while nullptr makes the caller skip the character with its vowel. ו and י are
    // absent because romanise_hebrew decides them from context. The flag matters to ב, כ and פ
    // alone.
    switch (c) {
    case U'א': return "";
    case U'ב': return hard ? "b" : "v";
    case U'ג': return "g";
    case U'ד': return "d";
    case U'ה': return "h";
    case U'ז': return "z";
    case U'ח': return "h";
    case U'ט': return "t";
    case U'כ': return hard ? "k" : "kh";
    case U'ך': return "kh";
    case U'ל': return "l";
    case U'מ':
    case U'ם': return "m";
    case U'נ':
    case U'ן': return "n";
    case U'ס': return "s";
    case U'ע': return "";
    case U'פ': return hard ? "p" : "f";
    case U'ף': return "f";
    case U'צ':
    case U'ץ': return "ts";
    case U'ק': return "k";
    case U'ר': return "r";
    case U'ש': return "sh";
    case U'ת': return "t";
    default: return nullptr;
    }
}

const char* hebrew_vowel(char32_t point)
{
    // Long, short and hurried vowels of one quality fall together. The sheva (U+05B0) has no entry
    // and writes nothing, although romanise_hebrew counts it as a sign of pointed text.
    switch (point) {
    case 0x05B1:
    case 0x05B5:
    case 0x05B6: return "e";
    case 0x05B2:
    case 0x05B7:
    case 0x05B8: return "a";
    case 0x05B3:
    case 0x05B9:
    case 0x05BA:
    case 0x05C7: return "o";
    case 0x05B4: return "i";
    case 0x05BB: return "u";
    default: return nullptr;
    }
}

const char* arabic_letter(char32_t c)
{
    // The hamza forms and ع are known letters with nothing to write. و, ي and ی are missing on
    // purpose: they may be consonant or vowel, and romanise_arabic settles them before it asks
    // here.
    switch (c) {
    case U'ء':
    case U'ؤ':
    case U'ئ':
    case U'ع': return "";
    case U'آ':
    case U'أ':
    case U'ا':
    case U'ٱ':
    case U'ى':
    case U'ة':
    case U'ۀ': return "a";
    case U'إ': return "i";
    case U'ب': return "b";
    case U'ت': return "t";
    case U'ث': return "th";
    case U'ج': return "j";
    case U'ح':
    case U'ه':
    case U'ھ': return "h";
    case U'خ': return "kh";
    case U'د': return "d";
    case U'ذ': return "dh";
    case U'ر': return "r";
    case U'ز': return "z";
    case U'س': return "s";
    case U'ش': return "sh";
    case U'ص': return "s";
    case U'ض': return "d";
    case U'ط': return "t";
    case U'ظ': return "z";
    case U'غ': return "gh";
    case U'ف': return "f";
    case U'ق': return "q";
    case U'ك':
    case U'ک': return "k";
    case U'ل': return "l";
    case U'م': return "m";
    case U'ن': return "n";
    case U'پ': return "p";
    case U'چ': return "ch";
    case U'ژ': return "zh";
    case U'گ': return "g";
    case U'ے': return "e";
    default: return nullptr;
    }
}

const char* arabic_vowel(char32_t mark)
{
    // Serves both to write a vowel and to test whether one follows a letter. Sukun (U+0652) is no
    // vowel and gives nullptr, so a letter that carries it counts as having none.
    switch (mark) {
    case 0x064B: return "an";
    case 0x064C: return "un";
    case 0x064D: return "in";
    case 0x064E: return "a";
    case 0x064F: return "u";
    case 0x0650: return "i";
    case 0x0670: return "a";
    default: return nullptr;
    }
}

// ---- Thai and Devanagari --------------------------------------------------

// ก (U+0E01) to ฮ (U+0E2E): as the first sound of a syllable, and as its last.
constexpr std::array<const char*, 46> THAI_INITIAL = {
    "k",  "kh", "kh", "kh",  "kh", "kh",  "ng", "ch", "ch", "ch", "s", "ch", "y", "d",  "t", "th",
    "th", "th", "n",  "d",   "t",  "th",  "th", "th", "n",  "b",  "p", "ph", "f", "ph", "f", "ph",
    "m",  "y",  "r",  "rue", "l",  "lue", "w",  "s",  "s",  "s",  "h", "l",  "",  "h"};
// Same order as THAI_INITIAL, so one index serves both. Many sounds fall together at the end of a
// syllable: ร and ล, "r" and "l" at the start, are both "n" here.
constexpr std::array<const char*, 46> THAI_FINAL = {
    "k", "k", "k", "k",   "k", "k",   "ng", "t", "t", "t", "t", "t", "n", "t", "t", "t",
    "t", "t", "n", "t",   "t", "t",   "t",  "t", "n", "p", "p", "p", "p", "p", "p", "p",
    "m", "i", "n", "rue", "n", "lue", "o",  "t", "t", "t", "h", "n", "",  "h"};

const char* thai_vowel(char32_t c)
{
    // U+0E40 to U+0E44 are the vowels written before their consonant, which romanise_thai holds
    // back. The tone marks have no entry and so write nothing.
    switch (c) {
    case 0x0E30:
    case 0x0E31:
    case 0x0E32: return "a";
    case 0x0E33: return "am";
    case 0x0E34:
    case 0x0E35: return "i";
    case 0x0E36:
    case 0x0E37: return "ue";
    case 0x0E38:
    case 0x0E39: return "u";
    case 0x0E40: return "e";
    case 0x0E41: return "ae";
    case 0x0E42: return "o";
    case 0x0E43:
    case 0x0E44: return "ai";
    default: return nullptr;
    }
}

// क (U+0915) to ह (U+0939), each with its inherent vowel left to the caller.
constexpr std::array<const char*, 37> DEVANAGARI_CONSONANTS = {
    "k",  "kh", "g", "gh", "n", "ch", "chh", "j",  "jh", "n",  "t", "th", "d",
    "dh", "n",  "t", "th", "d", "dh", "n",   "n",  "p",  "ph", "b", "bh", "m",
    "y",  "r",  "r", "l",  "l", "l",  "v",   "sh", "sh", "s",  "h"};

const char* devanagari_vowel(char32_t c)
{
    // Most vowels have two codes, the letter that stands alone and the sign that hangs on a
    // consonant, with one reading for both. U+0905 has no sign, as it is the vowel a consonant
    // carries by itself.
    switch (c) {
    case 0x0905: return "a";
    case 0x0906:
    case 0x093E: return "a";
    case 0x0907:
    case 0x093F: return "i";
    case 0x0908:
    case 0x0940: return "i";
    case 0x0909:
    case 0x0941: return "u";
    case 0x090A:
    case 0x0942: return "u";
    case 0x090B:
    case 0x0943: return "ri";
    case 0x090F:
    case 0x0947: return "e";
    case 0x0910:
    case 0x0948: return "ai";
    case 0x0913:
    case 0x094B: return "o";
    case 0x0914:
    case 0x094C: return "au";
    default: return nullptr;
    }
}

} // namespace

// Puts the case of one source letter on all the Latin letters it became: Щ is "Shch" in a word
// with a capital only at its head, and "SHCH" among capitals. An empty reading appends nothing.
void append_cased(std::string& out, std::string_view lower, bool upper, bool all_capitals)
{
    for (std::size_t i = 0; i < lower.size(); ++i) {
        char c = lower[i];
        // Only a to z are changed, by plain arithmetic, so the result does not depend on a locale.
        if (upper && (i == 0 || all_capitals) && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        out += c;
    }
}

namespace {

// Whether the letter at `at` stands in a word of capitals: the letter after
// it is a capital too, or it is the last and the one before is.
bool in_capitals(std::u32string_view run, std::size_t at, std::size_t length = 1)
{
    // The length is the number of characters the letter takes up in the run, so that the look
    // ahead lands behind a pair. In Юрий the р is small and gives "Yu"; in ЮРИЙ it is a capital
    // and gives "YU".
    if (at + length < run.size())
        return is_upper(run[at + length]);
    // A letter alone has no neighbour to judge by and is not taken as capitals: Я is "Ya".
    return at > 0 && is_upper(run[at - 1]);
}

} // namespace

// Judges by letters that only some of the languages use, over whatever text it is given. A longer
// text therefore tells more than a single word, which may contain none of them.
CyrillicLanguage cyrillic_language(std::u32string_view text)
{
    bool ukrainian = false, serbian = false, macedonian = false;
    for (char32_t c : text) {
        char32_t lower = cyrillic_lower(c);
        // This alone may end the search, as no letter after it can change the answer. Belarusian
        // also writes і, which has perhaps set the Ukrainian flag already.
        if (lower == U'ў')
            return CyrillicLanguage::belarusian;
        if (lower == U'ї' || lower == U'є' || lower == U'ґ' || lower == U'і')
            ukrainian = true;
        if (lower == U'ђ' || lower == U'ћ')
            serbian = true;
        if (lower == U'ѓ' || lower == U'ќ' || lower == U'ѕ')
            macedonian = true;
        // Serbian and Macedonian share these four, so they count as Serbian only for want of
        // better evidence. A Macedonian letter may still follow, and it wins below because that
        // flag is tested first.
        if (lower == U'ј' || lower == U'љ' || lower == U'њ' || lower == U'џ')
            serbian = serbian || !macedonian;
    }
    if (ukrainian)
        return CyrillicLanguage::ukrainian;
    if (macedonian)
        return CyrillicLanguage::macedonian;
    if (serbian)
        return CyrillicLanguage::serbian;
    // The answer for an empty text too, and for a name in another language that happens to use
    // none of its own letters.
    return CyrillicLanguage::russian;
}

// The run is taken as one word: only its first character counts as a word start, and the letter
// before is unknown there. Language is passed in, so that it can be found from more than this
// word.
void romanise_cyrillic(std::u32string_view run, CyrillicLanguage language, std::string& out)
{
    char32_t before = 0;
    for (std::size_t at = 0; at < run.size(); ++at) {
        char32_t lower = cyrillic_lower(run[at]);
        // The letter before is left as it was, so a stress mark does not hide it from the rules
        // that look back.
        if (kind_of(run[at]) == CharacterKind::mark)
            continue; // a mark that no letter takes (stress, say)
        std::string latin = cyrillic_letter(lower, before, at == 0, language);
        append_cased(out, latin, is_upper(run[at]), in_capitals(run, at));
        // Set even when the letter wrote nothing. Otherwise an е would not see the ь or ъ in front
        // of it and would lose its "y".
        before = lower;
    }
}

void romanise_greek(std::u32string_view run, std::string& out)
{
    // A first pass gathers letters with their marks and drops the marks as characters, so that the
    // second can look one or two letters ahead without stepping over them.
    std::vector<GreekLetter> letters;
    for (char32_t c : run) {
        if (kind_of(c) == CharacterKind::mark) {
            // a tonos or dialytika that no letter of its own takes
            if (!letters.empty() && (c == 0x0301 || c == 0x0342))
                letters.back().accent = true;
            // The diaeresis goes to the letter before it, where it has the same effect as in a
            // composed ϊ or ϋ.
            if (!letters.empty() && c == 0x0308)
                letters.back().diaeresis = true;
            continue;
        }
        letters.push_back(greek_letter(c));
    }
    // Gives 0 past the end, which the rules below read as the end of the word.
    auto base = [&](std::size_t i) -> char32_t { return i < letters.size() ? letters[i].base : 0; };
    // Does the work of in_capitals on the gathered letters. For a pair at the end of the word its
    // second letter decides: ΟΥ is "OU", but Ου is "Ou".
    auto capitals = [&](std::size_t at, std::size_t length) {
        if (at + length < letters.size())
            return letters[at + length].upper;
        if (length > 1)
            return letters[at + 1].upper;
        return at > 0 && letters[at - 1].upper;
    };
    for (std::size_t at = 0; at < letters.size();) {
        const GreekLetter& letter = letters[at];
        char32_t next = base(at + 1);
        // An accent on the first vowel or a diaeresis on the second keeps them apart: Ταΰγετος is
        // "Taygetos". An accent on the second alone does not, so αύ is still a pair.
        bool next_joins = at + 1 < letters.size() && !letters[at + 1].diaeresis && !letter.accent;
        std::string latin;
        std::size_t length = 1;
        if ((letter.base == U'α' || letter.base == U'ε' || letter.base == U'η') && next == U'υ' &&
            next_joins) {
            // The sound after the pair chooses the consonant: Ευάγγελος is "Evangelos", Ευτυχία
            // "Eftychia". At the end of a word it is "f".
            char32_t after = base(at + 2);
            latin = std::string(greek_plain(letter.base)) +
                    (after == 0 || greek_voiceless(after) ? "f" : "v");
            length = 2;
        } else if (letter.base == U'ο' && next == U'υ' && next_joins) {
            // Letter by letter this would be "oy", as υ alone is "y".
            latin = "ou";
            length = 2;
        } else if (letter.base == U'γ' && (next == U'γ' || next == U'ξ' || next == U'χ')) {
            // Before these the first γ is a nasal: Άγγελος is "Angelos". γκ is not among them and
            // goes letter by letter, as "gk".
            latin = next == U'γ' ? "ng" : next == U'ξ' ? "nx" : "nch";
            length = 2;
        } else if (letter.base == U'μ' && next == U'π' && at == 0) {
            // Only at the start of a word; inside it the letters are read one by one: Μπάμπης is
            // "Bampis".
            latin = "b";
            length = 2;
        } else if (letter.base == U'ν' && next == U'τ' && at == 0) {
            latin = "d";
            length = 2;
        } else {
            latin = greek_plain(letter.base);
        }
        append_cased(out, latin, letter.upper, capitals(at, length));
        // Steps over both letters of a pair, so the second is not written again.
        at += length;
    }
}

void romanise_kana(std::u32string_view run, std::string& out)
{
    std::string syllables;
    // Set by っ and kept until a syllable is found, so a character without a reading in between
    // does not lose it. A っ at the very end writes nothing.
    bool double_next = false;
    for (std::size_t at = 0; at < run.size(); ++at) {
        char32_t h = as_hiragana(run[at]);
        if (h == 0x3063) { // っ: the next consonant is doubled
            double_next = true;
            continue;
        }
        std::string syllable = kana_syllable(h);
        if (syllable.empty())
            continue; // ー, the long vowel, is folded away; so are the marks
        // A small kana joins the one before: き and ゃ are "kya", シ and ェ
        // "she", フ and ァ "fa".
        while (at + 1 < run.size() && is_small_kana(as_hiragana(run[at + 1]))) {
            // Not empty, since all the kana that is_small_kana accepts have a reading, so its
            // first letter may be read.
            std::string small = kana_syllable(as_hiragana(run[at + 1]));
            bool glide = small[0] == 'y';
            // The syllable without its last letter, the vowel, which the small kana replaces. For
            // a vowel alone nothing is left, which the branches below test.
            std::string head = syllable.substr(0, syllable.size() - 1);
            // These already contain the glide, so the "y" is dropped: し and ゃ are "sh" and "a",
            // "sha", not "shya".
            if (glide && (head == "sh" || head == "ch" || head == "j"))
                syllable = head + small.substr(1);
            else if (glide)
                syllable = (head.empty() ? syllable : head) + small;
            else if (head.empty())
                syllable = (syllable == "u" ? "w" : syllable) + small;
            else
                syllable = head + small;
            ++at;
        }
        if (double_next) {
            // Hepburn doubles "ch" with a "t": マッチ is "matchi". Other consonants repeat their
            // first letter, so ざっし is "zasshi", while a vowel or "n" is not doubled.
            if (syllable.starts_with("ch"))
                syllables += 't';
            else if (syllable[0] != 'a' && syllable[0] != 'i' && syllable[0] != 'u' &&
                     syllable[0] != 'e' && syllable[0] != 'o' && syllable[0] != 'n')
                syllables += syllable[0];
            double_next = false;
        }
        syllables += syllable;
    }
    out += syllables;
}

void romanise_hangul(std::u32string_view run, std::string& out)
{
    struct Syllable {
        int initial, vowel, final;
    };
    std::vector<Syllable> syllables;
    for (char32_t c : run) {
        if (c < 0xAC00 || c > 0xD7A3)
            continue; // jamo standing alone
        // A syllable's code is ((initial × 21) + vowel) × 28 + final, which the divisions undo. 한
        // (U+D55C) has index 10588: initial 18, vowel 0 and final 4, which is "han".
        int index = static_cast<int>(c - 0xAC00);
        syllables.push_back({index / (21 * 28), index % (21 * 28) / 28, index % 28});
    }
    for (std::size_t at = 0; at < syllables.size(); ++at) {
        // The syllables are changed in place: a final may alter the initial of the next one, which
        // must be seen when the loop gets there.
        Syllable& s = syllables[at];
        out += HANGUL_INITIALS[static_cast<std::size_t>(s.initial)];
        out += HANGUL_VOWELS[static_cast<std::size_t>(s.vowel)];
        if (s.final == HANGUL_NO_FINAL)
            continue;
        // With nothing after it the final has its closing sound, and there is no next syllable to
        // touch.
        if (at + 1 == syllables.size()) {
            out += HANGUL_FINALS[static_cast<std::size_t>(s.final)];
            continue;
        }
        Syllable& next = syllables[at + 1];
        int sound = final_class(s.final);
        // ㅇ as a final is a sound of its own and stays where it is: 강아지 is "gangaji".
        if (next.initial == INITIAL_SILENT && s.final != FINAL_NG) {
            // The final is carried over to the vowel that follows: 국어 is "gugeo".
            out += HANGUL_LEFT[static_cast<std::size_t>(s.final)];
            std::string carried = HANGUL_CARRIED[static_cast<std::size_t>(s.final)];
            // ㅎ alone is silent before a vowel: 좋아 is "joa".
            if (s.final == FINAL_H)
                carried.clear();
            out += carried;
            continue;
        }
        // The changes of sound that the system writes.
        std::string_view ending = HANGUL_FINALS[static_cast<std::size_t>(s.final)];
        if (next.initial == INITIAL_R) {
            // ㄴ or ㄹ meeting ㄹ gives "ll", whichever comes first: 신라 is "silla". The -1 marks an
            // initial that is written together with this ending.
            if (sound == FINAL_L || s.final == FINAL_N) {
                ending = "l";
                next.initial = -1; // written "l" below
            } else {
                // After other finals ㄹ is said as "n", and a k or p before it turns nasal: 독립 is
                // "dongnip", 종로 "jongno".
                ending = sound == FINAL_K ? "ng" : sound == FINAL_P ? "m" : ending;
                next.initial = INITIAL_N;
            }
        } else if (next.initial == INITIAL_N || next.initial == INITIAL_M) {
            // A stop takes the nasal of its own place before ㄴ or ㅁ: 한국말 is "hangungmal".
            if (sound == FINAL_K)
                ending = "ng";
            else if (sound == FINAL_T)
                ending = "n";
            else if (sound == FINAL_P)
                ending = "m";
            else if (sound == FINAL_L && next.initial == INITIAL_N)
                next.initial = -1;
        }
        out += ending;
        if (next.initial == -1) {
            out += 'l';
            // Its "l" is already written, so the next turn must add no initial. This also keeps -1
            // from being used as an index.
            next.initial = INITIAL_SILENT;
        }
    }
}

// Reads the run by its points if it has any and by rough rules if not, and returns which it was,
// so that the caller can tell when vowels are missing.
bool romanise_hebrew(std::u32string_view run, std::string& out)
{
    bool pointed = false;
    // Looks at vowel points alone. A dagesh or the dot of a ש does not make a text pointed, as
    // these say nothing about its vowels.
    for (char32_t c : run)
        pointed = pointed || (c >= 0x05B0 && c <= 0x05BB) || c == 0x05C7;
    for (std::size_t at = 0; at < run.size(); ++at) {
        char32_t c = run[at];
        // The marks were read with their letter in the loop below, so they are only stepped over
        // here.
        if (kind_of(c) == CharacterKind::mark)
            continue;
        bool dagesh = false, sin = false;
        const char* vowel = nullptr;
        // Collects the marks in any order before a letter is written, because the dagesh and the
        // vowel both bear on the consonant. If there are several vowels, the last counts.
        for (std::size_t mark = at + 1;
             mark < run.size() && kind_of(run[mark]) == CharacterKind::mark; ++mark) {
            dagesh = dagesh || run[mark] == 0x05BC;
            sin = sin || run[mark] == 0x05C2;
            if (const char* point = hebrew_vowel(run[mark]))
                vowel = point;
        }
        bool start = at == 0;
        // The same letter directly after this one, with no mark between: unpointed spelling
        // doubles ו and י to show the consonant.
        bool doubled = at + 1 < run.size() && run[at + 1] == c;
        if (c == U'ו') {
            // With points, a holam makes ו an "o", and a dagesh without a vowel a "u"; otherwise
            // it is "v", as in דָּוִד, "david". Without points the place must do: "v" at the start
            // or doubled, else "o", so שלום is "shlom".
            if (pointed)
                out += vowel && *vowel == 'o' ? "o" : dagesh && !vowel ? "u" : "v";
            else
                out += start || doubled ? "v" : "o";
            // The second letter of the double belongs to this one and must not be read again.
            if (doubled && !pointed)
                ++at;
            if (pointed && vowel && *vowel != 'o')
                out += vowel;
            continue;
        }
        if (c == U'י') {
            // With points, a י that has no vowel and does not begin the word writes nothing, since
            // the point before it has given the "i" already.
            bool consonant = pointed ? vowel != nullptr || start : start || doubled;
            out += consonant ? "y" : pointed ? "" : "i";
            if (doubled && !pointed)
                ++at;
            if (vowel)
                out += vowel;
            continue;
        }
        // With points the dagesh tells "b" from "v". Without them only the first letter of the
        // word is taken as hard.
        const char* consonant = hebrew_consonant(c, pointed ? dagesh : start);
        if (!consonant)
            continue;
        out += c == U'ש' && sin ? "s" : consonant;
        if (vowel)
            out += vowel;
    }
    return pointed;
}

bool romanise_arabic(std::u32string_view run, std::string& out)
{
    bool voweled = false;
    // Tanwin, the short vowels and the small alif count. Shadda and sukun do not, as a text may
    // carry them and still leave its vowels unwritten.
    for (char32_t c : run)
        voweled = voweled || (c >= 0x064B && c <= 0x0650) || c == 0x0670;
    for (std::size_t at = 0; at < run.size(); ++at) {
        char32_t c = run[at];
        if (kind_of(c) == CharacterKind::mark) {
            if (const char* vowel = arabic_vowel(c))
                out += vowel;
            else if (c == 0x0651 && !out.empty()) // shadda: the consonant doubled
                out += out.back();
            continue;
        }
        bool start = at == 0;
        // A vowel mark right behind the letter shows that it is a consonant, which matters for و
        // and ي.
        bool vowel_follows = at + 1 < run.size() && arabic_vowel(run[at + 1]) != nullptr;
        if (c == U'ا' && at > 0 && run[at - 1] == 0x064B)
            continue; // the alif that carries -an is not said
        bool long_vowel = !start && !vowel_follows && at > 0 &&
                          ((c == U'و' && run[at - 1] == 0x064F) ||
                           ((c == U'ي' || c == U'ی') && run[at - 1] == 0x0650));
        if (long_vowel)
            continue; // ū and ī, written as their short vowel and the letter
        if (c == U'و' || c == U'ي' || c == U'ی') {
            // After an "a" the letter ends a diphthong and is written as a consonant: بَيْت is
            // "bayt". Standing elsewhere without a vowel mark it is read as the vowel, so بيت is
            // "bit".
            bool consonant = start || vowel_follows || (!out.empty() && out.back() == 'a');
            if (c == U'و')
                out += consonant ? "w" : "u";
            else
                out += consonant ? "y" : "i";
            continue;
        }
        // A character without an entry, such as the stroke that stretches a word, is passed over.
        if (const char* letter = arabic_letter(c))
            out += letter;
    }
    return voweled;
}

void romanise_thai(std::u32string_view run, std::string& out)
{
    const char* leading = nullptr; // เ แ โ ใ ไ, written before the consonant they follow
    // True once the syllable has its vowel, so that a consonant which comes next may close it.
    bool vowel_before = false;
    for (std::size_t at = 0; at < run.size(); ++at) {
        char32_t c = run[at];
        if (c >= 0x0E40 && c <= 0x0E44) {
            leading = thai_vowel(c);
            vowel_before = false;
            continue;
        }
        if (c >= 0x0E01 && c <= 0x0E2E) {
            std::size_t index = c - 0x0E01;
            bool silenced = at + 1 < run.size() && run[at + 1] == 0x0E4C;
            // A consonant with its own vowel behind it begins a new syllable, even when the one
            // before is still open.
            bool vowel_after = at + 1 < run.size() && thai_vowel(run[at + 1]) != nullptr;
            if (silenced)
                continue;
            // The closing sound applies only after a vowel and with no new one in sight: กาล is
            // "kan", its ล read as "n". Clearing the flag lets one consonant close a syllable, not
            // two.
            if (vowel_before && !vowel_after && !leading) {
                out += THAI_FINAL[index];
                vowel_before = false;
                continue;
            }
            out += THAI_INITIAL[index];
            // The vowel held back goes after the consonant, in the order it is spoken: แม is
            // "mae".
            if (leading) {
                out += leading;
                leading = nullptr;
                vowel_before = true;
            }
            continue;
        }
        if (const char* vowel = thai_vowel(c)) {
            out += vowel;
            vowel_before = true;
        }
    }
    // A leading vowel at the end of the run found no consonant; it is written all the same.
    if (leading)
        out += leading;
}

void romanise_devanagari(std::u32string_view run, std::string& out)
{
    for (std::size_t at = 0; at < run.size(); ++at) {
        char32_t c = run[at];
        if (c >= 0x0915 && c <= 0x0939) {
            out += DEVANAGARI_CONSONANTS[c - 0x0915];
            std::size_t next = at + 1;
            // The dot below changes the consonant but says nothing about its vowel, so the look
            // ahead goes past it. The outer loop meets it again and writes nothing.
            if (next < run.size() && run[next] == 0x093C) // nukta
                ++next;
            // The virama (U+094D) counts as a sign here: it takes away the inherent vowel and is
            // itself silent, so हिन्दी is "hindi".
            bool vowel_sign = next < run.size() &&
                              (devanagari_vowel(run[next]) != nullptr || run[next] == 0x094D);
            // The vowel every consonant carries unless a sign says otherwise,
            // not said at the end of a word.
            bool last = next >= run.size() ||
                        (run[next] >= 0x0900 && run[next] <= 0x0903 && next + 1 >= run.size());
            // Inside the word the vowel is written, at its end not: कमल is "kamal".
            if (!vowel_sign && !last)
                out += 'a';
            continue;
        }
        if (c == 0x0901 || c == 0x0902)
            out += 'n';
        else if (c == 0x0903)
            out += 'h';
        else if (const char* vowel = devanagari_vowel(c))
            out += vowel;
    }
}

void romanise_armenian(std::u32string_view run, std::string& out)
{
    // Ա (U+0531) to Ֆ (U+0556) and ա (U+0561) to ֆ (U+0586), as BGN/PCGN.
    static constexpr std::array<const char*, 38> LETTERS = {
        "a",  "b", "g", "d",  "ye", "z",  "e",  "y", "t", "zh", "i", "l",  "kh",
        "ts", "k", "h", "dz", "gh", "ch", "m",  "y", "n", "sh", "o", "ch", "p",
        "j",  "r", "s", "v",  "t",  "r",  "ts", "w", "p", "k",  "o", "f"};
    for (std::size_t at = 0; at < run.size(); ++at) {
        char32_t c = run[at];
        bool upper = c >= 0x0531 && c <= 0x0556;
        char32_t lower = upper ? c + 0x30 : c;
        // ո and ւ together are one vowel, so the pair must be tried before the table, which would
        // give "ow". The length of 2 makes the test for capitals look behind both.
        if (lower == 0x0578 && at + 1 < run.size() && (run[at + 1] == 0x0582)) {
            append_cased(out, "u", upper, in_capitals(run, at, 2));
            ++at;
            continue;
        }
        // This ligature lies just past the end of the table and has no capital, so it is answered
        // before the range check.
        if (lower == 0x0587) {
            out += "yev";
            continue;
        }
        if (lower < 0x0561 || lower > 0x0586)
            continue;
        std::string latin = LETTERS[lower - 0x0561];
        // Only at the start of a word does ե keep its "y": Սերգեյ is "Sergey".
        if (latin == "ye" && at > 0)
            latin = "e";
        append_cased(out, latin, upper, in_capitals(run, at));
    }
}

void romanise_georgian(std::u32string_view run, std::string& out)
{
    // ა (U+10D0) to ჰ (U+10F0), as the national system of 2002 in ASCII.
    static constexpr std::array<const char*, 33> LETTERS = {
        "a",  "b", "g",  "d",  "e",  "v",  "z",  "t",  "i",  "k", "l",
        "m",  "n", "o",  "p",  "zh", "r",  "s",  "t",  "u",  "p", "k",
        "gh", "q", "sh", "ch", "ts", "dz", "ts", "ch", "kh", "j", "h"};
    for (char32_t c : run) {
        // Both alphabets have the same order, so a shift is enough, and the result is small
        // letters either way: თბილისი is "tbilisi" in both.
        if (c >= 0x1C90 && c <= 0x1CB0) // Mtavruli, Georgian's capitals
            c = c - 0x1C90 + 0x10D0;
        // Characters outside the 33 letters write nothing, and the check keeps the index within
        // the table.
        if (c >= 0x10D0 && c <= 0x10F0)
            out += LETTERS[c - 0x10D0];
    }
}
