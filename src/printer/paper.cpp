// The printer's paper, learnt through libcups's destination API in a child
// process, so that a print server that never answers holds nothing. Only
// that child loads libcups: the program itself starts without it and the
// thirty libraries it brings.
#include "printer/paper.h"

#include "console/console.h"
#include "console/terminal.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A print server on this machine or the next answers in milliseconds; one
// that takes longer than this is taken for one that will not answer.
constexpr auto LOOKUP_TIME = std::chrono::milliseconds(2000);
// While the spooler is slow, the program looks this often whether it has
// been asked to end.
constexpr int WAIT_SLICE_MS = 100;

constexpr double HUNDREDTHS_MM_PER_INCH = 2540;
constexpr double POINTS_PER_INCH = 72;

// The few calls of libcups the lookup makes, found once it is loaded.
struct Cups {
    decltype(&cupsGetNamedDest) get_named_dest;
    decltype(&cupsCopyDestInfo) copy_dest_info;
    decltype(&cupsFreeDestInfo) free_dest_info;
    decltype(&cupsFreeDests) free_dests;
    decltype(&cupsGetOption) get_option;
    decltype(&cupsFindDestDefault) find_dest_default;
    decltype(&cupsGetDestMediaBySize) get_dest_media_by_size;
    decltype(&ippGetCollection) get_collection;
    decltype(&ippFindAttribute) find_attribute;
    decltype(&ippGetInteger) get_integer;
    decltype(&pwgMediaForPWG) media_for_pwg;
    decltype(&pwgMediaForPPD) media_for_ppd;
    decltype(&pwgMediaForLegacy) media_for_legacy;
};
Cups cups;

template <typename Function>
bool find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// False where libcups is not installed (printing then goes unpaged).
bool load_cups()
{
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && find(library, "cupsGetNamedDest", cups.get_named_dest) &&
           find(library, "cupsCopyDestInfo", cups.copy_dest_info) &&
           find(library, "cupsFreeDestInfo", cups.free_dest_info) &&
           find(library, "cupsFreeDests", cups.free_dests) &&
           find(library, "cupsGetOption", cups.get_option) &&
           find(library, "cupsFindDestDefault", cups.find_dest_default) &&
           find(library, "cupsGetDestMediaBySize", cups.get_dest_media_by_size) &&
           find(library, "ippGetCollection", cups.get_collection) &&
           find(library, "ippFindAttribute", cups.find_attribute) &&
           find(library, "ippGetInteger", cups.get_integer) &&
           find(library, "pwgMediaForPWG", cups.media_for_pwg) &&
           find(library, "pwgMediaForPPD", cups.media_for_ppd) &&
           find(library, "pwgMediaForLegacy", cups.media_for_legacy);
}

// The printer's own default paper, which CUPS gives right for a printer
// with a PPD and for an IPP printer alike. A raw queue has none.
bool default_sheet(cups_dest_t* dest, cups_dinfo_t* info, Sheet& sheet)
{
    ipp_t* media =
        cups.get_collection(cups.find_dest_default(CUPS_HTTP_DEFAULT, dest, info, "media-col"), 0);
    ipp_t* size =
        cups.get_collection(cups.find_attribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
    ipp_attribute_t* length = cups.find_attribute(size, "y-dimension", IPP_TAG_INTEGER);
    ipp_attribute_t* top = cups.find_attribute(media, "media-top-margin", IPP_TAG_INTEGER);
    ipp_attribute_t* bottom = cups.find_attribute(media, "media-bottom-margin", IPP_TAG_INTEGER);
    if (length == nullptr || top == nullptr || bottom == nullptr)
        return false;
    sheet = {cups.get_integer(length, 0), cups.get_integer(top, 0), cups.get_integer(bottom, 0)};
    return true;
}

// A paper's size by any name CUPS knows it by: its own ("iso_a4_210x297mm"),
// a PPD's ("A4", or "a4", which CUPS takes as well) or an older one
// ("iso-a4").
pwg_media_t* paper_size(std::string name)
{
    pwg_media_t* known = cups.media_for_pwg(name.c_str());
    if (known == nullptr)
        known = cups.media_for_ppd(name.c_str());
    if (known == nullptr)
        known = cups.media_for_legacy(name.c_str());
    if (known == nullptr && !name.empty()) {
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        known = cups.media_for_ppd(name.c_str());
    }
    return known;
}

// Paper chosen by name, as lpoptions keeps it, perhaps with its tray or
// kind after a comma ("A4,Upper"). The printer's list of papers gives its
// margins, none where the name asks for a sheet without them.
bool named_sheet(cups_dest_t* dest, cups_dinfo_t* info, const char* chosen, Sheet& sheet)
{
    std::string name(chosen, std::strcspn(chosen, ","));
    bool borderless = strcasestr(name.c_str(), "fullbleed") != nullptr ||
                      strcasestr(name.c_str(), "borderless") != nullptr;
    if (std::size_t dot = name.find('.');
        dot != std::string::npos && strcasecmp(&name[dot], ".Fullbleed") == 0)
        name.erase(dot);
    pwg_media_t* known = paper_size(name);
    cups_size_t found;
    if (known == nullptr ||
        !cups.get_dest_media_by_size(
            CUPS_HTTP_DEFAULT, dest, info, known->width, known->length,
            borderless ? CUPS_MEDIA_FLAGS_BORDERLESS : CUPS_MEDIA_FLAGS_DEFAULT, &found))
        return false;
    sheet = {found.length, found.top, found.bottom};
    return true;
}

// The destination lp will print to: the default one, as chosen by LPDEST,
// PRINTER, lpoptions or the print server, with the options lpoptions keeps
// for it.
bool look_up_sheet(Sheet& sheet)
{
    cups_dest_t* dest = cups.get_named_dest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr)
        return false;
    bool learnt = false;
    if (cups_dinfo_t* info = cups.copy_dest_info(CUPS_HTTP_DEFAULT, dest)) {
        const char* chosen = cups.get_option("media", dest->num_options, dest->options);
        if (chosen == nullptr)
            chosen = cups.get_option("PageSize", dest->num_options, dest->options);
        learnt = chosen ? named_sheet(dest, info, chosen, sheet) : default_sheet(dest, info, sheet);
        cups.free_dest_info(info);
    }
    cups.free_dests(1, dest);
    return learnt;
}

// The child: the sheet, if it can be learnt, goes back through the pipe.
// Ended by a signal when it is no longer wanted, it keeps none of the
// program's own ways with signals, and it ends with the program, however
// that ends.
[[noreturn]] void answer_lookup(int answer, pid_t program)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program)
        _exit(1);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &by_default, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    Sheet sheet;
    bool told =
        load_cups() && look_up_sheet(sheet) && write(answer, &sheet, sizeof sheet) == sizeof sheet;
    _exit(told ? 0 : 1);
}

// The child's answer, whole, within the time it is given; the screen keeps
// up meanwhile, and a signal that asks the program to end ends the wait.
bool wait_for_answer(int answer, Sheet& sheet)
{
    char bytes[sizeof(Sheet)];
    std::size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + LOOKUP_TIME;
    while (got < sizeof bytes && std::chrono::steady_clock::now() < deadline) {
        if (!wait_on_spooler(answer, POLLIN))
            continue;
        ssize_t read_now = read(answer, bytes + got, sizeof bytes - got);
        if (read_now < 0 && errno == EINTR)
            continue;
        if (read_now <= 0)
            return false; // the child ended without an answer
        got += std::size_t(read_now);
    }
    if (got < sizeof bytes)
        return false;
    std::memcpy(&sheet, bytes, sizeof sheet);
    return true;
}

void end_lookup(pid_t child)
{
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string decimal(double value, int places)
{
    char text[32];
    // Whatever the locale: the filter reads a point as the decimal sign.
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places).ptr;
    return std::string(text, end);
}

double points(int hundredths_mm)
{
    return hundredths_mm * POINTS_PER_INCH / HUNDREDTHS_MM_PER_INCH;
}

// In whole points, as CUPS hands page-top and page-bottom on to the filter,
// and rounded up, so that no line stands nearer the edge than the printer
// allows.
int margin_points(int hundredths_mm)
{
    return int(std::ceil(points(hundredths_mm) - 0.01));
}

} // namespace

bool wait_on_spooler(int fd, short events)
{
    pollfd watched{fd, events, 0};
    poll(&watched, 1, WAIT_SLICE_MS);
    terminal_tick(console_screen());
    return watched.revents != 0;
}

bool learn_default_sheet(Sheet& sheet)
{
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0)
        return false;
    pid_t program = getpid();
    pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        answer_lookup(answer[1], program);
    }
    close(answer[1]);
    bool learnt = false;
    if (child > 0) {
        try {
            learnt = wait_for_answer(answer[0], sheet);
        } catch (const console_closed&) {
            end_lookup(child);
            close(answer[0]);
            throw;
        }
        end_lookup(child);
    }
    close(answer[0]);
    return learnt;
}

std::vector<std::string> paging_options(const Sheet& sheet, int page_lines)
{
    if (sheet.top_margin < 0 || sheet.bottom_margin < 0 || page_lines <= 0)
        return {};
    int top = margin_points(sheet.top_margin);
    int bottom = margin_points(sheet.bottom_margin);
    double between = points(sheet.length) - top - bottom;
    if (between <= 0)
        return {};
    // The text filter puts on a sheet the whole lines that fit between its
    // margins at lpi lines an inch. Room for half a line more than the page
    // keeps the count at page_lines, whatever the rounding of the sheet's
    // size from millimetres to points on the way.
    double lpi = (page_lines + 0.5) * POINTS_PER_INCH / between;
    return {"lpi=" + decimal(lpi, 4), "page-top=" + std::to_string(top),
            "page-bottom=" + std::to_string(bottom)};
}
