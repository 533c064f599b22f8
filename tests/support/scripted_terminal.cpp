// The scripted terminal that the tests link in place of the real one.
#include "support/scripted_terminal.h"

#include "console/terminal.h"

#include <deque>

namespace {

std::deque<unsigned char> keys;
std::vector<Screen> screens;
int bells = 0;
bool running = false;

} // namespace

void script_keys(std::string_view typed)
{
    for (char c : typed)
        keys.push_back(static_cast<unsigned char>(c));
}

void script_key(unsigned char key)
{
    keys.push_back(key);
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

unsigned char terminal_read_key()
{
    if (keys.empty())
        throw console_closed{1};
    unsigned char key = keys.front();
    keys.pop_front();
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
