/*
 * Fills a map from name to content once, in the constructor: first the files compiled in, then two
 * chart files from disk, with content types chosen by the name's ending. Nothing is changed or
 * removed later, so a pointer from find() stays good as long as the object lives.
 */
#include "standin/live/page_assets.h"

#include <fstream>
#include <iterator>

#include "standin/live/page_files.h"

namespace standin {

const char* const kDebianDygraphsDirectory = "/usr/share/javascript/dygraphs";

namespace {

const char* contentTypeOf(std::string_view name) {
    const auto endsWith = [name](std::string_view suffix) {
        // The size is compared first, as the subtraction would wrap for a name shorter than the
        // suffix.
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (endsWith(".html")) {
        return "text/html; charset=utf-8";
    }
    if (endsWith(".js")) {
        return "text/javascript; charset=utf-8";
    }
    if (endsWith(".css")) {
        return "text/css; charset=utf-8";
    }
    if (endsWith(".svg")) {
        return "image/svg+xml";
    }
    return "application/octet-stream";
}

}  // namespace

PageAssets::PageAssets(const std::string& chartDirectory) {
    for (std::size_t i = 0; i < kPageFileCount; ++i) {
        const EmbeddedFile& file = kPageFiles[i];
        assets_.emplace(file.name, PageAsset{contentTypeOf(file.name), std::string(file.text)});
    }
    for (const char* name : {"dygraph.min.js", "dygraph.min.css"}) {
        std::ifstream file(chartDirectory + "/" + name, std::ios::binary);
        // A file that does not open is left out without an error. emplace keeps an existing entry,
        // so a built-in file of the same name wins.
        if (file) {
            assets_.emplace(name,
                            PageAsset{contentTypeOf(name), std::string((std::istreambuf_iterator<char>(file)),
                                                                       std::istreambuf_iterator<char>())});
        }
    }
}

const PageAsset* PageAssets::find(std::string_view name) const {
    const auto found = assets_.find(name);
    return found == assets_.end() ? nullptr : &found->second;
}

bool PageAssets::hasChartLibrary() const {
    // Only the script is looked for; a missing stylesheet does not change the answer.
    return find("dygraph.min.js") != nullptr;
}

}  // namespace standin
