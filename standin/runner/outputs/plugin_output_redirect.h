// The plug-in writes its lines to the process's standard output, so
// sending them elsewhere means replacing that descriptor (dup2) under the
// C library's stream, which the plug-in's std::cout writes through. Each
// swap takes the stream's lock and flushes it first: a line the plug-in
// writes in one call lands whole in one file, and none is lost.
//
// The file is opened again by its path on SIGHUP (reopenPluginOutput), for
// log rotation, as the --records and --events files are.
#pragma once

#include <string>

#include "standin/runner/config/plugin_output.h"

namespace standin {

class PluginOutputRedirect {
public:
    // Makes standard output `output`'s file (appended to), or /dev/null for
    // a discarded output; standard output stays as it is. Throws
    // ConfigError for a path that is no file to write lines to (a FIFO, a
    // directory), std::runtime_error when the file cannot be opened.
    explicit PluginOutputRedirect(const PluginOutput& output);
    // Standard output as it was before, whatever was written flushed.
    ~PluginOutputRedirect();

    PluginOutputRedirect(const PluginOutputRedirect&) = delete;
    PluginOutputRedirect& operator=(const PluginOutputRedirect&) = delete;

    // Opens the path again and makes it standard output from the next
    // line on; when it cannot be opened, says why on standard error and
    // writes on to the file it had.
    void reopen();

private:
    // The file's path; empty when there is none to reopen (standard
    // output kept, or discarded).
    const std::string path_;
    // Standard output as it came, put back at the end; -1 when kept.
    int saved_ = -1;
};

// Reopens the plug-in's output file of this process, if it has one: part
// of what SIGHUP does.
void reopenPluginOutput();

}  // namespace standin
