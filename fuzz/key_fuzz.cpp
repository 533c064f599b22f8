// libFuzzer: the key decoder fed any stream of codes, each code's keys
// checked against a model of the keyboard's rules.
//
// The input's first byte is a marker; in the rest, the marker followed by a
// byte below 0x80 is a pause in the input, followed by a higher byte a key
// that ncurses recognised itself (a code above 255), and twice over the
// marker's own byte. Every other byte is a byte the keyboard sent.
//
// The model follows Escape and the sequences it opens on its own, and asks
// the C library whether bytes make a UTF-8 character, so that:
//  - a byte below 0x80 gives exactly the key the rules say, whatever broken
//    character came before it: a printable byte outside a sequence is that
//    character, a control code a control key, DEL Backspace;
//  - a character whose last byte has come, unbroken, gives its key (its
//    code page 437 byte, or the code 0 with the character for a field to
//    romanise), whatever invalid bytes came before it; nothing else does;
//  - no control key ever comes from a character, and no character has a
//    code the output rules act on.
#include "console/key_decoder.h"
#include "text/cp437.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int PAUSE = -1;
constexpr unsigned char ESCAPE = 27;

[[noreturn]] void fail(const char* what, std::size_t at)
{
    std::fprintf(stderr, "key_fuzz: %s, at code %zu\n", what, at);
    std::abort();
}

std::vector<int> codes_of(const std::uint8_t* data, std::size_t size)
{
    std::vector<int> codes;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] != data[0] || i + 1 == size) {
            codes.push_back(data[i]);
            continue;
        }
        const std::uint8_t next = data[++i];
        if (next == data[0])
            codes.push_back(next);
        else
            codes.push_back(next < 0x80 ? PAUSE : 0x100 + next);
    }
    return codes;
}

struct Model {
    enum { ground, escape, sequence } state = ground;
    std::string character; // the bytes from the last lead byte on, unbroken
};

// A character is its byte, or the code 0 where the PC lacks it or its byte
// would act on output; a C1 control code is none, and so is what the C
// library takes beyond U+10FFFF or for a surrogate, which UTF-8 forbids.
void expect_typed(char32_t character, std::vector<Key>& expected)
{
    if ((character >= 0x80 && character < 0xA0) || character > 0x10FFFF ||
        (character >= 0xD800 && character < 0xE000))
        return;
    int code = cp437_byte(character);
    if (code < 0 || code == '\a' || code == '\b' || code == '\n' || code == '\r')
        code = 0;
    expected.push_back(Key{Key::character, static_cast<unsigned char>(code), character});
}

void expect_ascii(Model& model, unsigned char byte, std::vector<Key>& expected)
{
    model.character.clear(); // an unfinished character is broken off
    if (model.state == Model::escape) {
        model.state = Model::ground;
        if (byte == '[' || byte == 'O') {
            model.state = Model::sequence;
            return;
        }
        if (byte >= 0x20 && byte < 0x7F)
            return; // Alt with a key
        expected.push_back(Key{Key::control, ESCAPE});
    } else if (model.state == Model::sequence) {
        model.state = Model::ground;
        if (byte >= 0x20 && byte <= 0x3F) {
            model.state = Model::sequence;
            return;
        }
        if (byte >= 0x40 && byte <= 0x7E)
            return; // the sequence's final byte
    }
    if (byte == ESCAPE)
        model.state = Model::escape;
    else if (byte == 0x7F)
        expected.push_back(Key{Key::control, '\b'});
    else if (byte < 0x20)
        expected.push_back(Key{Key::control, byte});
    else
        expected.push_back(Key{Key::character, byte, byte});
}

void expect_high(Model& model, unsigned char byte, std::vector<Key>& expected)
{
    if (model.state == Model::escape)
        expected.push_back(Key{Key::control, ESCAPE});
    model.state = Model::ground;
    if (byte >= 0xC2 && byte <= 0xF4)
        model.character.assign(1, static_cast<char>(byte));
    else if (!model.character.empty())
        model.character += static_cast<char>(byte);
    if (model.character.empty())
        return; // a stray byte
    std::mbstate_t shift{};
    wchar_t character = 0;
    const std::size_t taken =
        std::mbrtowc(&character, model.character.data(), model.character.size(), &shift);
    if (taken == model.character.size())
        expect_typed(static_cast<char32_t>(character), expected);
    if (taken != static_cast<std::size_t>(-2))
        model.character.clear(); // whole, or never to be a character
}

std::vector<Key> expect(Model& model, int code)
{
    std::vector<Key> expected;
    if (code == PAUSE) {
        if (model.state == Model::escape)
            expected.push_back(Key{Key::control, ESCAPE});
        model = Model{};
    } else if (code > 0xFF) {
        model = Model{}; // a recognised key ends what had begun, and gives nothing
    } else if (code < 0x80) {
        expect_ascii(model, static_cast<unsigned char>(code), expected);
    } else {
        expect_high(model, static_cast<unsigned char>(code), expected);
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        fail("no C.UTF-8 locale", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<int> codes = codes_of(data, size);
    KeyDecoder decoder;
    Model model;
    std::vector<Key> keys;
    for (std::size_t at = 0; at < codes.size(); ++at) {
        keys.clear();
        if (codes[at] == PAUSE)
            decode_pause(decoder, keys);
        else
            decode_code(decoder, codes[at], keys);
        for (Key key : keys) {
            if (key.kind == Key::control && key.code >= 0x20)
                fail("a control key that no key sends", at);
            if (key.kind == Key::character &&
                ((key.code == 0 && key.typed == 0) || key.code == '\a' || key.code == '\b' ||
                 key.code == '\n' || key.code == '\r'))
                fail("a character that would act as output", at);
        }
        if (keys != expect(model, codes[at]))
            fail("the keys differ from what the rules give", at);
    }
    keys.clear();
    decode_pause(decoder, keys);
    if (keys != expect(model, PAUSE))
        fail("the last pause gave other keys", codes.size());
    if (decoder_in_sequence(decoder))
        fail("still in a sequence after a pause", codes.size());
    return 0;
}
