// What failed, and why, in words for a message.
#include "files/file_fault.h"

#include <cstring>

std::string FileFault::text() const
{
    return error == 0 ? step : step + ": " + std::strerror(error);
}
