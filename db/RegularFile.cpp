/*
 * Words the refusal of a path that is no regular file, taking the kind from the file type bits of
 * its mode.
 */
#include "db/RegularFile.h"

#include <sys/stat.h>

std::string NotRegularFileMessage(const std::string& path, unsigned mode) {
    // A mode holds one file type, so the order of the tests does not matter.
    const char* kind = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a named pipe (FIFO)"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "a special file";
    return path + " is " + kind + ", not a regular file";
}
