/*
 * Turns the user's JSON text into fixed point values, refusing the whole text at the first fault
 * found. Loading reads the file under a size cap and hands the text to the parser, which checks
 * the JSON as a whole before looking at single members. Each member's name must then parse and
 * belong to the equipment before its value is judged by the kind of input. Every failure leaves as
 * a ValuesFileError, so a caller gets either a complete PointValues or none.
 */
#include "standin/sim/point_values.h"

#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <limits>

#include "standin/files/named_file.h"
#include "standin/sim/equipment_points.h"

namespace sim {

namespace {

// 23 points fill a few hundred bytes; anything near this is no values file.
constexpr std::size_t kMaxValuesFileBytes = std::size_t{1} << 20;

std::string position(const std::string& text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// Keeps references to the text and the path, not copies, so both must outlive it.
class ValuesDocument {
public:
    ValuesDocument(const std::string& text, const std::string& path) : text_(text), path_(path) {}

    [[noreturn]] void refuse(std::size_t offset, const std::string& why) const {
        throw ValuesFileError(path_ + ":" + position(text_, offset) + ": " + why);
    }

    // Returns an object with nothing but whitespace after it; every other outcome goes through
    // refuse(), which does not return.
    Json::Value parse() const {
        Json::Value root;
        Json::Reader reader(Json::Features::strictMode());
        bool parsed = false;
        try {
            parsed = reader.parse(text_, root, false);
        } catch (const Json::Exception&) {
            // Past its depth limit the reader throws rather than report
            // an error, and says nothing of where.
            refuse(0, "objects or arrays nested too deep");
        }
        // Only the first error is reported, since later ones are often mere consequences of it.
        if (!parsed) {
            const auto errors = reader.getStructuredErrors();
            refuse(errors.empty() ? 0 : static_cast<std::size_t>(errors.front().offset_start),
                   errors.empty() ? "not valid JSON" : errors.front().message);
        }
        // Strict mode accepts an array at the root too, so this check is still needed.
        if (!root.isObject()) {
            refuse(0, "expected an object mapping \"TYPE:INSTANCE\" to a value");
        }
        // The reader stops at the end of the object and would drop the rest
        // unread: a second object, say, that the user meant to be counted.
        const std::size_t rest =
            text_.find_first_not_of(" \t\r\n", static_cast<std::size_t>(root.getOffsetLimit()));
        if (rest != std::string::npos) {
            refuse(rest, "unexpected text after the object");
        }
        return root;
    }

private:
    const std::string& text_;
    const std::string& path_;
};

std::optional<double> binaryInputValue(const Json::Value& value) {
    if (value.isBool()) {
        return value.asBool() ? 1.0 : 0.0;
    }
    // Compares as a double, so 1.0 passes as well as 1; 0.5 and the string "1" do not.
    if (value.isNumeric() && (value.asDouble() == 0 || value.asDouble() == 1)) {
        return value.asDouble();
    }
    return std::nullopt;
}

std::optional<double> analogInputValue(const Json::Value& value) {
    // Naming booleans apart keeps true and false out even if isNumeric() counts them as numbers.
    if (!value.isNumeric() || value.isBool()) {
        return std::nullopt;
    }
    // The limit is about 3.4e38 either way: 1e39 is refused, where narrowing it to a float later
    // would overflow.
    if (std::fabs(value.asDouble()) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return value.asDouble();
}

}  // namespace

std::optional<bacnet::ObjectId> parsePointName(const std::string& name) {
    const std::size_t colon = name.find(':');
    const auto isNumber = [](const std::string& part) {
        // Nine digits at most: 999999999 fits 32 bits, so neither std::stoul nor the casts below
        // can overflow. Signs and spaces are refused too.
        return !part.empty() && part.size() <= 9 && part.find_first_not_of("0123456789") == std::string::npos;
    };
    // A second colon fails as well: "3:1:2" leaves "1:2" as the instance. Ranges are not checked
    // here, so callers must still ask isEquipmentPoint().
    if (colon == std::string::npos || !isNumber(name.substr(0, colon)) || !isNumber(name.substr(colon + 1))) {
        return std::nullopt;
    }
    return bacnet::ObjectId{static_cast<BACnetObjectType>(std::stoul(name.substr(0, colon))),
                            static_cast<std::uint32_t>(std::stoul(name.substr(colon + 1)))};
}

PointValues parsePointValues(const std::string& text, const std::string& path) {
    const ValuesDocument document(text, path);
    const Json::Value root = document.parse();
    PointValues values;
    for (auto member = root.begin(); member != root.end(); ++member) {
        const std::string name = member.name();
        // This is where the value starts, not the name, so the errors below point at the value.
        const auto offset = static_cast<std::size_t>(member->getOffsetStart());
        const auto point = parsePointName(name);
        if (!point) {
            document.refuse(offset, "\"" + name + "\" is not \"TYPE:INSTANCE\"");
        }
        if (!isEquipmentPoint(*point)) {
            document.refuse(offset, "\"" + name + "\" is not a point of this equipment (binary inputs 3:" +
                                        std::to_string(kFirstBinaryInput) +
                                        " to 3:" + std::to_string(kLastBinaryInput) +
                                        ", analog inputs 0:" + std::to_string(kFirstAnalogInput) +
                                        " to 0:" + std::to_string(kLastAnalogInput) + ")");
        }
        const bool binary = point->type == OBJECT_BINARY_INPUT;
        const auto value = binary ? binaryInputValue(*member) : analogInputValue(*member);
        if (!value) {
            document.refuse(offset, "\"" + name + "\": " +
                                        (binary ? "a binary input's value is 0, 1, false or true"
                                                : "an analog input's value is a number a REAL holds"));
        }
        values.set(*point, *value);
    }
    return values;
}

// Translates file errors into ValuesFileError, so callers have one type to catch for both an
// unreadable file and bad contents.
PointValues loadPointValues(const std::string& path) {
    std::string text;
    try {
        text = standin::readRegularFile(path, kMaxValuesFileBytes);
    } catch (const standin::NamedFileError& error) {
        const char* verb =
            error.kind() == standin::NamedFileError::Kind::cannotOpen ? "cannot open" : "cannot read";
        throw ValuesFileError(path + ": " + verb + ": " + error.what());
    }
    return parsePointValues(text, path);
}

}  // namespace sim
