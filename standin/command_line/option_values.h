// Converters from an option's text to its value, shared by the programs so
// that they refuse alike. Each throws RefusedValue saying why; `converted`
// and `convertedList` make them an option's value for Boost.Program_options
// (which would ask for an istream operator of every type), and the parse
// then reports "--OPTION 'TEXT': why".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/program_options/errors.hpp>
#include <boost/program_options/value_semantic.hpp>

#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/command_line/usage_error.h"
#include "standin/time/local_time.h"

namespace standin {

// Decimal digits only (no sign, no space, no exponent), from `min` to `max`.
std::uint64_t wholeNumber(const std::string& text, std::uint64_t min, std::uint64_t max);

// A decimal number greater than 0 and at most `max`.
double positiveNumber(const std::string& text, double max);

// A decimal number from 0 to 1.
double fraction(const std::string& text);

// "IPv4:PORT", the address in dotted decimal and the port from 0 to 65535.
Ipv4Endpoint ipv4Endpoint(const std::string& text);

// A time as users give it (kTimeForm), local time without an offset: the
// instant it names.
UnixSeconds timeInstant(const std::string& text);

// `text` with each control character written as an escape (\n, \t,
// \x01): a usage error quotes the word refused, and stays one line.
std::string printableWord(const std::string& text);

namespace detail {

// `convert(word)`, a refusal turned into the parse's error, to which
// parseArguments adds the option's name.
template <typename T>
T convertWord(const std::function<T(const std::string&)>& convert, const std::string& word) {
    try {
        return convert(word);
    } catch (const RefusedValue& refused) {
        boost::program_options::error_with_option_name error(std::string("%canonical_option% '%value%': ") +
                                                             refused.what());
        error.set_substitute("value", printableWord(word));
        throw error;
    }
}

// An option that takes one word, shown in --help as its value name.
class WordValue : public boost::program_options::value_semantic_codecvt_helper<char> {
public:
    std::string name() const override { return name_; }
    unsigned min_tokens() const override { return 1; }
    unsigned max_tokens() const override { return 1; }
    bool is_required() const override { return false; }
    bool apply_default(boost::any&) const override { return false; }

protected:
    std::string name_ = "VALUE";
};

}  // namespace detail

// An option's value of type T, read from its one word by a converter and
// stored into its field when the parse is done. The word is converted only
// then, so that --help wins over a bad value. Given twice is bad usage.
template <typename T>
class ConvertedValue : public detail::WordValue {
public:
    ConvertedValue(T* target, std::function<T(const std::string&)> convert)
        : target_(target), convert_(std::move(convert)) {}

    ConvertedValue* value_name(std::string name) {
        name_ = std::move(name);
        return this;
    }

    bool is_composing() const override { return false; }

    void notify(const boost::any& store) const override {
        if (!store.empty()) {
            *target_ = detail::convertWord(convert_, boost::any_cast<const std::string&>(store));
        }
    }

protected:
    void xparse(boost::any& store, const std::vector<std::string>& words) const override {
        if (!store.empty()) {
            throw boost::program_options::multiple_occurrences();
        }
        store = words.front();
    }

private:
    T* target_;
    std::function<T(const std::string&)> convert_;
};

// A repeatable option: `take` receives the converted words of all its
// occurrences, in the order given, when the parse is done.
template <typename T>
class ConvertedList : public detail::WordValue {
public:
    ConvertedList(std::function<void(const std::vector<T>&)> take,
                  std::function<T(const std::string&)> convert)
        : take_(std::move(take)), convert_(std::move(convert)) {}

    ConvertedList* value_name(std::string name) {
        name_ = std::move(name);
        return this;
    }

    bool is_composing() const override { return true; }

    void notify(const boost::any& store) const override {
        if (store.empty()) {
            return;
        }
        std::vector<T> values;
        for (const std::string& word : boost::any_cast<const std::vector<std::string>&>(store)) {
            values.push_back(detail::convertWord(convert_, word));
        }
        take_(values);
    }

protected:
    void xparse(boost::any& store, const std::vector<std::string>& words) const override {
        if (store.empty()) {
            store = std::vector<std::string>();
        }
        boost::any_cast<std::vector<std::string>&>(store).push_back(words.front());
    }

private:
    std::function<void(const std::vector<T>&)> take_;
    std::function<T(const std::string&)> convert_;
};

// converted(&options.rounds, [](const std::string& text) { return wholeNumber(text, 1, 9); })
template <typename T, typename Convert>
ConvertedValue<T>* converted(T* target, Convert convert) {
    return new ConvertedValue<T>(target, [convert](const std::string& word) -> T { return convert(word); });
}

template <typename T, typename Convert>
ConvertedList<T>* convertedList(std::function<void(const std::vector<T>&)> take, Convert convert) {
    return new ConvertedList<T>(std::move(take),
                                [convert](const std::string& word) -> T { return convert(word); });
}

}  // namespace standin
