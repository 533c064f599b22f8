// Romanisation by the program's own tables, so that a text gives the same
// bytes on every system and in every release: a text is composed, cut into
// words, and each word read by the rules of its script.
#include "text/romanise.h"

#include "text/characters.h"
#include "text/romanise_scripts.h"
#include "text/utf8.h"

#include <algorithm>

namespace {

// The four codes that the output rules act on: a character shown by one of
// them (• ◘ ◙ ♪) would ring, move the cursor or end a field.
bool acts_on_output(int byte)
{
    return byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r';
}

// A character with a byte of its own that a text may hold.
int own_byte(char32_t character)
{
    int byte = cp437_byte(character);
    return byte > 0 && !acts_on_output(byte) ? byte : -1;
}

// Punctuation and symbols the PC lacks, as a typewriter writes them.
std::string_view typewritten(char32_t character)
{
    switch (character) {
    case U'‘':
    case U'’':
    case U'‚':
    case U'‛':
    case U'′':
    case U'´':
    case U'ʹ':
    case U'ʻ': return "'";
    case U'“':
    case U'”':
    case U'„':
    case U'‟':
    case U'″':
    case U'「':
    case U'」':
    case U'『':
    case U'』': return "\"";
    case U'‐':
    case U'‑':
    case U'‒':
    case U'–':
    case U'—':
    case U'―':
    case U'−':
    case U'〜': return "-";
    case U'…': return "...";
    case U'‹':
    case U'〈': return "<";
    case U'›':
    case U'〉': return ">";
    case U'【':
    case U'〔': return "[";
    case U'】':
    case U'〕': return "]";
    case U'、': return ",";
    case U'。': return ".";
    case U'・': return " ";
    case U'€': return "EUR";
    case U'™': return "(TM)";
    case U'©': return "(C)";
    case U'®': return "(R)";
    case U'℗': return "(P)";
    case U'№': return "No.";
    case U'×': return "x";
    case U'→': return "->";
    case U'⇒': return "=>";
    case U'¦': return "|";
    case U'˜': return "~";
    case U'¾': return "3/4";
    default: return {};
    }
}

// Digits of other scripts: Arabic-Indic, Persian, Devanagari, Thai.
int digit_value(char32_t character)
{
    for (char32_t zero : {U'\u0660', U'\u06F0', U'\u0966', U'\u0E50'})
        if (character >= zero && character <= zero + 9)
            return static_cast<int>(character - zero);
    return -1;
}

bool pc_letter_or_digit(unsigned char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || (byte >= 0x80 && byte <= 0xA7) ||
           (byte >= 0xE0 && byte <= 0xEE);
}

bool is_vietnamese(char32_t character)
{
    return (character >= 0x1EA0 && character <= 0x1EF9) || character == 0x01A0 ||
           character == 0x01A1 || character == 0x01AF || character == 0x01B0;
}

// Words of no blank, and Han syllables that stand apart, written out; what
// is left out takes with it the blank it would leave.
class Writer {
public:
    explicit Writer(Romanisation& result) : result(result) {}

    // Bytes of the PC's own for the character as it stands.
    void own(unsigned char byte)
    {
        add(std::string_view(reinterpret_cast<const char*>(&byte), 1), false);
    }
    // A romanisation: Latin letters in place of the text's own.
    void romanised(std::string_view bytes, bool apart = false)
    {
        result.changed = true;
        add(bytes, apart);
    }
    void blank(bool as_typed)
    {
        if (skip_blank) {
            skip_blank = false;
            result.changed = true;
            return;
        }
        result.changed = result.changed || !as_typed;
        add(" ", false);
    }
    // A character nothing reads: left out, and with it one blank that
    // would then stand at the text's start or end, or beside another.
    void left_out(char32_t character)
    {
        result.changed = true;
        result.left_out.push_back(character);
        dropped();
    }
    // A character left out without a word (a joiner, a mark alone).
    void ignored() { result.changed = true; }
    void end()
    {
        if (last_dropped && !result.bytes.empty() && result.bytes.back() == ' ')
            result.bytes.pop_back();
    }

private:
    void dropped()
    {
        skip_blank = result.bytes.empty() || result.bytes.back() == ' ';
        last_dropped = true;
    }
    void add(std::string_view bytes, bool apart)
    {
        if (bytes.empty())
            return;
        if ((apart || last_apart) && !result.bytes.empty() &&
            pc_letter_or_digit(static_cast<unsigned char>(result.bytes.back())) &&
            pc_letter_or_digit(static_cast<unsigned char>(bytes.front())))
            result.bytes += ' ';
        result.bytes += bytes;
        last_apart = apart;
        skip_blank = false;
        last_dropped = false;
    }

    Romanisation& result;
    bool last_apart = false;
    bool skip_blank = false;
    bool last_dropped = false;
};

// What is the same for every word of a text.
struct TextContext {
    CyrillicLanguage cyrillic = CyrillicLanguage::russian;
    bool vietnamese = false;
};

TextContext context_of(std::u32string_view text)
{
    TextContext context;
    context.cyrillic = cyrillic_language(text);
    context.vietnamese = std::any_of(text.begin(), text.end(), is_vietnamese);
    return context;
}

// A run of Latin letters: as it stands where the PC has all of them, else
// plain whole, each capital that becomes two letters in capitals in a word
// of capitals ("ÞÓR" is "THOR", "Þór" "Thor").
bool all_own(std::u32string_view run)
{
    return std::all_of(run.begin(), run.end(), [](char32_t c) { return own_byte(c) > 0; });
}

void write_own(std::u32string_view run, Writer& writer)
{
    for (char32_t c : run)
        writer.own(static_cast<unsigned char>(own_byte(c)));
}

void write_latin(std::u32string_view run, const TextContext& context, Writer& writer)
{
    if (!context.vietnamese && all_own(run)) {
        write_own(run, writer);
        return;
    }
    std::string plain;
    for (std::size_t at = 0; at < run.size(); ++at) {
        char32_t c = run[at];
        CharacterKind kind = kind_of(c);
        if (kind == CharacterKind::mark)
            continue;
        if (c < 0x80) {
            plain += static_cast<char>(c);
            continue;
        }
        std::string_view letters = plain_form(c);
        if (letters.empty())
            continue;
        bool upper = kind == CharacterKind::upper;
        std::string lower(letters);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char l) {
            return l >= 'A' && l <= 'Z' ? static_cast<char>(l + ('a' - 'A')) : l;
        });
        bool capitals = at + 1 < run.size()
                            ? kind_of(run[at + 1]) == CharacterKind::upper
                            : at > 0 && kind_of(run[at - 1]) == CharacterKind::upper;
        append_cased(plain, lower, upper, capitals);
    }
    writer.romanised(plain);
}

void write_han(std::u32string_view run, Romanisation& result, Writer& writer)
{
    std::string_view previous;
    for (char32_t c : run) {
        std::string_view reading = c == U'々' ? previous : mandarin_reading(c);
        if (reading.empty()) {
            if (kind_of(c) != CharacterKind::mark)
                writer.left_out(c);
            continue;
        }
        result.read_as_chinese = true;
        std::string syllable(reading);
        if (syllable[0] >= 'a' && syllable[0] <= 'z')
            syllable[0] = static_cast<char>(syllable[0] - ('a' - 'A'));
        writer.romanised(syllable, true);
        previous = reading;
    }
}

// The script a run of a word belongs to: a mark and the kana's long vowel
// (ー, of no script) go with the letter before them.
Script run_script(char32_t character, Script before)
{
    if (character == U'ー' || character == U'ｰ')
        return Script::katakana;
    Script script = script_of(character);
    if (script == Script::inherited || script == Script::common)
        return before == Script::other ? script : before;
    if (script == Script::hiragana)
        return Script::katakana; // one table reads both
    return script;
}

void write_run(std::u32string_view run, Script script, const TextContext& context,
               Romanisation& result, Writer& writer)
{
    std::string latin;
    switch (script) {
    case Script::latin: write_latin(run, context, writer); return;
    case Script::han: write_han(run, result, writer); return;
    case Script::cyrillic: romanise_cyrillic(run, context.cyrillic, latin); break;
    case Script::greek:
        // A Greek word of the PC's own letters (α, Σ, π ...) stays, as a
        // Latin one does; a word with one letter it lacks goes whole.
        if (all_own(run)) {
            write_own(run, writer);
            return;
        }
        romanise_greek(run, latin);
        break;
    case Script::katakana: romanise_kana(run, latin); break;
    case Script::hangul: romanise_hangul(run, latin); break;
    case Script::hebrew:
        if (!romanise_hebrew(run, latin))
            result.vowels_unwritten = true;
        break;
    case Script::arabic:
        if (!romanise_arabic(run, latin))
            result.vowels_unwritten = true;
        break;
    case Script::thai: romanise_thai(run, latin); break;
    case Script::devanagari: romanise_devanagari(run, latin); break;
    case Script::armenian: romanise_armenian(run, latin); break;
    case Script::georgian: romanise_georgian(run, latin); break;
    default: break;
    }
    if (!latin.empty()) {
        writer.romanised(latin);
        return;
    }
    // Letters of no script (ʼ), letters that no table reads, marks alone.
    for (char32_t c : run) {
        if (int byte = own_byte(c); byte > 0)
            writer.own(static_cast<unsigned char>(byte));
        else if (std::string_view plain = plain_form(c); !plain.empty())
            writer.romanised(plain);
        else if (kind_of(c) == CharacterKind::mark)
            writer.ignored();
        else
            writer.left_out(c);
    }
}

// A word: its runs of one script each.
void write_word(std::u32string_view word, const TextContext& context, Romanisation& result,
                Writer& writer)
{
    for (std::size_t at = 0; at < word.size();) {
        Script script = run_script(word[at], Script::other);
        std::size_t end = at + 1;
        while (end < word.size() && run_script(word[end], script) == script)
            ++end;
        write_run(word.substr(at, end - at), script, context, result, writer);
        at = end;
    }
}

// A character outside words: a blank, a digit, punctuation or a symbol.
void write_other(char32_t character, CharacterKind kind, Writer& writer)
{
    if (kind == CharacterKind::blank) {
        if (character != U' ' && own_byte(character) > 0)
            writer.own(static_cast<unsigned char>(own_byte(character)));
        else
            writer.blank(character == U' ');
        return;
    }
    if (kind == CharacterKind::ignored) {
        writer.ignored();
        return;
    }
    if (int byte = own_byte(character); byte > 0 && kind != CharacterKind::other) {
        writer.own(static_cast<unsigned char>(byte));
        return;
    }
    std::string_view plain = typewritten(character);
    if (plain.empty())
        plain = plain_form(character);
    if (plain == " ") {
        writer.blank(false);
        return;
    }
    if (!plain.empty()) {
        writer.romanised(plain);
        return;
    }
    if (int digit = digit_value(character); digit >= 0) {
        char text = static_cast<char>('0' + digit);
        writer.romanised(std::string_view(&text, 1));
        return;
    }
    writer.left_out(character);
}

bool in_word(CharacterKind kind)
{
    return is_letter(kind) || kind == CharacterKind::mark;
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

Romanisation romanise(std::u32string_view characters)
{
    Romanisation result;
    // Most texts are the PC's own characters: they stay as they are, byte
    // for byte, whatever their words, so a library's texts come back from
    // a sheet or a backup as they went out.
    result.bytes.reserve(characters.size());
    for (char32_t c : characters) {
        int byte = c >= 0x20 && c < 0x7F ? static_cast<int>(c) : own_byte(c);
        if (byte <= 0)
            break;
        result.bytes += static_cast<char>(byte);
    }
    if (result.bytes.size() == characters.size())
        return result;
    result.bytes.clear();
    std::u32string composed_text;
    std::u32string_view text = characters;
    if (!surely_composed(characters)) {
        composed_text = composed(characters);
        text = composed_text;
        result.changed = text != characters;
    }
    TextContext context = context_of(text);
    Writer writer(result);
    for (std::size_t at = 0; at < text.size();) {
        CharacterKind kind = kind_of(text[at]);
        if (!in_word(kind)) {
            write_other(text[at], kind, writer);
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && in_word(kind_of(text[end])))
            ++end;
        write_word(text.substr(at, end - at), context, result, writer);
        at = end;
    }
    writer.end();
    return result;
}
