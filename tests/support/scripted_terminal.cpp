// The scripted terminal that the tests link in place of the real one.
#include "support/scripted_terminal.h"

#include "console/key_decoder.h"

#include <deque>
#include <functional>
#include <utility>

namespace {

// A key, or a pause: a wait for a key in which none comes, and what
// happens meanwhile.
struct Scripted {
    Key key;
    bool pause = false;
    std::function<void()> meanwhile;
};
std::deque<Scripted> keys;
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
    script_key(Key{key < ' ' ? Key::control : Key::character, key});
}

void script_key(Key key)
{
    keys.push_back({key, false, {}});
}

void script_pause(std::function<void()> meanwhile)
{
    keys.push_back({Key{}, true, std::move(meanwhile)});
}

void script_input(std::string_view bytes)
{
    KeyDecoder decoder;
    std::vector<Key> decoded;
    for (char byte : bytes)
        decode_code(decoder, static_cast<unsigned char>(byte), decoded);
    decode_pause(decoder, decoded);
    for (Key key : decoded)
        script_key(key);
}

void watch_keys(void (*watch)(Key& key))
{
    key_watch = watch;
}

std::size_t keys_left()
{
    return keys.size();
}

// Leaves `running` alone too; only terminal_start and terminal_stop set it.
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
    // Stores a copy, so later drawing cannot alter a screen already kept.
    screens.push_back(screen);
}

void terminal_tick(const Screen&) {}

namespace {

// The pause at the front of the script, if one stands there, over: false
// when a key stands there.
bool pause_taken()
{
    if (keys.empty())
        throw ProgramEnd{1};
    if (!keys.front().pause)
        return false;
    std::function<void()> meanwhile = std::move(keys.front().meanwhile);
    keys.pop_front();
    if (meanwhile)
        meanwhile();
    return true;
}

Key key_taken()
{
    Key key = keys.front().key;
    keys.pop_front();
    if (key_watch)
        key_watch(key);
    return key;
}

} // namespace

// A wait without a limit outlasts every pause.
Key terminal_read_key()
{
    while (pause_taken()) {
    }
    return key_taken();
}

std::optional<Key> terminal_key_within(int)
{
    if (pause_taken())
        return std::nullopt;
    return key_taken();
}

void terminal_bell()
{
    ++bells;
}

void terminal_stop()
{
    running = false;
}
