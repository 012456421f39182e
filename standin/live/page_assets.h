// The files the live view serves, and no others: its own page files,
// built into the program, and the chart library read once at start from
// Debian's libjs-dygraphs. The table is fixed when the server starts, so
// no request can make it read a file.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace standin {

struct PageAsset {
    std::string contentType;
    std::string body;
};

// Where Debian's libjs-dygraphs puts the library.
extern const char* const kDebianDygraphsDirectory;

class PageAssets {
public:
    // The built-in files, and dygraph.min.js and dygraph.min.css from
    // `chartDirectory` when they are there.
    explicit PageAssets(const std::string& chartDirectory);

    // "index.html", "device.html", "no-such-device.html", or an asset's
    // name under /assets/.
    const PageAsset* find(std::string_view name) const;

    bool hasChartLibrary() const;

private:
    std::map<std::string, PageAsset, std::less<>> assets_;
};

}  // namespace standin
