#include "standin/runner/outputs/event_line.h"

#include <json/writer.h>

#include "standin/history/record_text.h"

namespace standin {

std::string eventJsonLine(const HostCall& call) {
    Json::Value event(Json::objectValue);
    event["name"] = call.service;
    event["dataId"] = call.dataId;
    event["args"] = call.args.isNull() ? Json::Value(Json::objectValue) : call.args;
    if (!call.bytes.empty()) {
        event["args"]["hex"] = hexText(call.bytes);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Texts passed to the host are UTF-8; keep them readable, not \u-escaped.
    builder["emitUTF8"] = true;
    return Json::writeString(builder, event);
}

}  // namespace standin
