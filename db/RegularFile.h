// The refusal of anything but a regular file where a file is read or
// written: a folder, a named pipe (opening one for reading waits for a
// writer), a socket or a device (reading one never ends).
#pragma once

#include <string>

// "PATH is a folder, not a regular file" (a named pipe (FIFO), a socket, a
// device, a special file) for the st_mode `mode` of a path that is no
// regular file.
std::string NotRegularFileMessage(const std::string& path, unsigned mode);
