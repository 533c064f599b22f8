// The keyboard's codes turned into the console's keys: UTF-8 to code page 437.
#include "console/key_decoder.h"

#include "text/cp437.h"
#include "text/printable.h"

namespace {

constexpr unsigned char ESCAPE = 27;
constexpr unsigned char DELETE = 127;

using State = KeyDecoder::State;

// A UTF-8 lead byte says how many continuation bytes follow and, for a few
// leads, narrows the range of the first one: that shuts out overlong forms,
// the surrogates and anything beyond U+10FFFF. Other bytes start nothing.
void start_character(KeyDecoder& decoder, unsigned char byte)
{
    decoder.lowest = 0x80;
    decoder.highest = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        decoder.bytes_left = 1;
        decoder.character = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        decoder.bytes_left = 2;
        decoder.character = byte & 0x0F;
        if (byte == 0xE0)
            decoder.lowest = 0xA0;
        if (byte == 0xED)
            decoder.highest = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        decoder.bytes_left = 3;
        decoder.character = byte & 0x07;
        if (byte == 0xF0)
            decoder.lowest = 0x90;
        if (byte == 0xF4)
            decoder.highest = 0x8F;
    } else {
        return; // a stray continuation byte, or one that UTF-8 never uses
    }
    decoder.state = State::character;
}

// The codes the output rules act on: a character with one of these bytes
// would ring, move the cursor, or end a field like Enter.
bool acts_on_output(int code)
{
    return code == '\a' || code == '\b' || code == '\n' || code == '\r';
}

// A character the PC has is its byte; one it lacks, or one whose byte the
// output rules act on, is the code 0, and the field it is typed into
// romanises it with the rest of its text (♪ is left out there, Ж is Zh).
void add_typed(char32_t character, std::vector<Key>& keys)
{
    if (is_control_code(character))
        return; // a C1 control code is no character anyone types
    int code = cp437_byte(character);
    if (code < 0 || acts_on_output(code))
        code = 0;
    keys.push_back(Key{Key::character, static_cast<unsigned char>(code), character});
}

void add_character(KeyDecoder& decoder, unsigned char byte, std::vector<Key>& keys)
{
    decoder.character = decoder.character << 6 | (byte & 0x3F);
    decoder.lowest = 0x80;
    decoder.highest = 0xBF;
    if (--decoder.bytes_left > 0)
        return;
    decoder.state = State::ground;
    add_typed(decoder.character, keys);
}

void decode_ground(KeyDecoder& decoder, unsigned char byte, std::vector<Key>& keys)
{
    if (byte == ESCAPE)
        decoder.state = State::escape;
    else if (byte == DELETE)
        keys.push_back(Key{Key::control, '\b'}); // terminals send DEL for Backspace
    else if (byte < ' ')
        keys.push_back(Key{Key::control, byte});
    else if (byte < 0x80)
        keys.push_back(Key{Key::character, byte, byte});
    else
        start_character(decoder, byte);
}

// After Escape: "[" and "O" open the sequences of cursor and function keys
// (ESC [ parameters final, ESC O final); a printable character right behind
// Escape is Alt with that key. Both produce no character on a PC and are
// dropped. Anything else means the Escape stood alone.
bool decode_after_escape(KeyDecoder& decoder, unsigned char byte, std::vector<Key>& keys)
{
    if (byte == '[' || byte == 'O') {
        decoder.state = State::sequence;
        return true;
    }
    decoder.state = State::ground;
    if (byte >= 0x20 && byte < 0x7F)
        return true;
    keys.push_back(Key{Key::control, ESCAPE});
    return false;
}

// Parameters and intermediates run from 0x20 to 0x3F, a final byte from 0x40
// to 0x7E ends the sequence. Any other byte breaks it off and counts anew.
bool decode_in_sequence(KeyDecoder& decoder, unsigned char byte)
{
    if (byte >= 0x20 && byte <= 0x3F)
        return true;
    decoder.state = State::ground;
    return byte >= 0x40 && byte <= 0x7E;
}

} // namespace

void decode_code(KeyDecoder& decoder, int code, std::vector<Key>& keys)
{
    if (code < 0 || code > 0xFF) {
        // A key ncurses recognised (cursor, function keys) gives no
        // character, and it ends whatever had begun before it.
        decoder.state = State::ground;
        return;
    }
    auto byte = static_cast<unsigned char>(code);
    switch (decoder.state) {
    case State::character:
        if (byte >= decoder.lowest && byte <= decoder.highest) {
            add_character(decoder, byte, keys);
            return;
        }
        decoder.state = State::ground; // the character broke off: drop it
        break;
    case State::escape:
        if (decode_after_escape(decoder, byte, keys))
            return;
        break;
    case State::sequence:
        if (decode_in_sequence(decoder, byte))
            return;
        break;
    case State::ground: break;
    }
    decode_ground(decoder, byte, keys);
}

void decode_pause(KeyDecoder& decoder, std::vector<Key>& keys)
{
    if (decoder.state == State::escape)
        keys.push_back(Key{Key::control, ESCAPE});
    decoder.state = State::ground;
}

bool decoder_in_sequence(const KeyDecoder& decoder)
{
    return decoder.state != State::ground;
}
