// The process-wide diagnostic log: one time-stamped line per entry, appended to "default.log"
// in the private per-user temporary directory and moved aside to "default.last_log" once it
// grows beyond the size limit. Its own failures go to the standard error stream.
#ifndef TOOLKIT_KTLOG_H
#define TOOLKIT_KTLOG_H

#include "toolkit/KtStr.h"

#include <iosfwd>

// Formats the message (cut to 1023 characters) and appends it, moving a log that has grown
// beyond the maximum size aside first.
void KtLog(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
// Appends one line without any size check.
void KtLogAppend(const char* message);

void KtSetLogPrefix(const KtStr& prefix);
void KtSetLogFile(const KtStr& path);
void KtSetPreviousLogFile(const KtStr& path);
KtStr KtLogFile();
KtStr KtPreviousLogFile();
// In bytes; a log larger than this is moved aside before the next entry (default 100000).
void KtSetLogMaxSize(long bytes);

// Creates or truncates the log file; true when it exists afterwards.
bool KtCreateLogFile();
// Unlinks the previous log and the log.
void KtRemoveLogFiles();
// Writes the prefix and ": " when a prefix is set.
void KtWriteLogPrefix(std::ostream& os);

#endif
