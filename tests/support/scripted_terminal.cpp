// The scripted terminal that the tests link in place of the real one.
#include "support/scripted_terminal.h"

#include "console/key_decoder.h"

#include <deque>

namespace {

std::deque<Key> keys;
std::vector<Screen> screens;
int bells = 0;
bool running = false;
void (*key_watch)(Key&) = nullptr;

} // namespace

void script_keys(std::string_view typed)
{
    for (char c : typed)
        script_key(static_cast<unsigned char>(c));
}

void script_key(unsigned char key)
{
    keys.push_back(Key{key < ' ' ? Key::control : Key::character, key});
}

void script_key(Key key)
{
    keys.push_back(key);
}

void script_input(std::string_view bytes)
{
    KeyDecoder decoder;
    std::vector<Key> decoded;
    for (char byte : bytes)
        decode_code(decoder, static_cast<unsigned char>(byte), decoded);
    decode_pause(decoder, decoded);
    keys.insert(keys.end(), decoded.begin(), decoded.end());
}

void watch_keys(void (*watch)(Key& key))
{
    key_watch = watch;
}

std::size_t keys_left()
{
    return keys.size();
}

void reset_terminal()
{
    keys.clear();
    screens.clear();
    bells = 0;
}

const std::vector<Screen>& presented_screens()
{
    return screens;
}

int bells_rung()
{
    return bells;
}

bool terminal_running()
{
    return running;
}

void terminal_start()
{
    running = true;
}

void terminal_present(const Screen& screen)
{
    screens.push_back(screen);
}

void terminal_tick(const Screen&) {}

Key terminal_read_key()
{
    if (keys.empty())
        throw ProgramEnd{1};
    Key key = keys.front();
    keys.pop_front();
    if (key_watch)
        key_watch(key);
    return key;
}

void terminal_bell()
{
    ++bells;
}

void terminal_stop()
{
    running = false;
}
