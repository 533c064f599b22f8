// The wait on the spooler: short slices, the screen kept up between them.
#include "printer/spooler.h"

#include "console/console.h"
#include "console/terminal.h"

#include <poll.h>

namespace {

// While the spooler is slow, the program looks this often whether it has
// been asked to end.
constexpr int WAIT_SLICE_MS = 100;

} // namespace

bool wait_on_spooler(int fd, short events)
{
    pollfd watched{fd, events, 0};
    poll(&watched, 1, WAIT_SLICE_MS);
    terminal_tick(console_screen());
    return watched.revents != 0;
}
