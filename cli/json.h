// A small ordered JSON value for the tool's --json output: objects keep the
// order their fields were set in, numbers stay numbers.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Json {
public:
    enum Kind { Null, Bool, Int, Num, Str, Arr, Obj };

    Json() = default;
    static Json boolean(bool b);
    static Json integer(long long v);
    static Json number(double v);
    static Json string(const std::string &s);  // UTF-8
    static Json array();
    static Json object();

    // Objects: replaces a field of the same name in its place, else appends.
    Json &set(const std::string &key, const Json &value);
    Json &push(const Json &value);  // arrays
    const Json *get(const std::string &key) const;
    Kind kind() const { return kind_; }
    const std::string &text() const { return s_; }
    long long asInt() const { return i_; }
    bool asBool() const { return b_; }

    std::string dump() const;  // one line

private:
    Kind kind_ = Null;
    bool b_ = false;
    long long i_ = 0;
    double d_ = 0;
    std::string s_;
    std::vector<std::pair<std::string, Json>> fields_;
    std::vector<Json> items_;
};

// Escapes a UTF-8 text for a JSON string (without the quotes).
std::string JsonEscape(const std::string &s);
