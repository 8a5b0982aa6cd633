// Signals every program of the project sets up at start, before any file is
// written.
#pragma once

// Ignores SIGXFSZ. Its default action ends the process without a word at the
// first write past a file-size limit (ulimit -f); ignored, that write fails
// with EFBIG instead, which the engines report as an error naming the file
// and the page ("File too large").
void IgnoreFileSizeSignal();

// Ignores SIGPIPE, whose default action ends the process at the first write
// to a pipe whose reader has gone (`tabhaul-convert ... | head -1`): ignored,
// that write fails and the output it carried is lost, while the work goes
// on.
void IgnoreBrokenPipeSignal();

// From now on SIGINT and SIGTERM only ask the work to stop (StopSignal tells
// which arrived): a program that polls it can finish the step at hand and
// leave its files consistent. A second such signal ends the process as the
// default action would. RestoreStopSignals gives both their default action
// back.
void CatchStopSignals();
void RestoreStopSignals();
// The signal that asked to stop since CatchStopSignals, 0 when none did.
int StopSignal();
