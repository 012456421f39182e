// A stream whose lines go to a LineSink at one priority: the messages of
// the command line and of the commands, which write to a std::ostream,
// then carry a priority under the journal as the runner's own lines do.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "standin/runner/outputs/journal_stream.h"
#include "standin/runner/outputs/line_sink.h"

namespace standin {

class LineSinkBuffer : public std::streambuf {
public:
    LineSinkBuffer(LineSink& sink, LinePriority priority) : sink_(sink), priority_(priority) {}
    // A last line without its newline still goes out.
    ~LineSinkBuffer() override;

    LineSinkBuffer(const LineSinkBuffer&) = delete;
    LineSinkBuffer& operator=(const LineSinkBuffer&) = delete;

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    void put(char character);

    LineSink& sink_;
    const LinePriority priority_;
    std::string pending_;
};

}  // namespace standin
