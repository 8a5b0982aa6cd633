// Signals every program of the project sets up at start, before any file is
// written.
#pragma once

// Ignores SIGXFSZ. Its default action ends the process without a word at the
// first write past a file-size limit (ulimit -f); ignored, that write fails
// with EFBIG instead, which the engines report as an error naming the file
// and the page ("File too large").
void IgnoreFileSizeSignal();
