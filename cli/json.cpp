/*
 * Builds a tree of JSON values in memory and turns it into compact text on a single line. The
 * static makers return a node of a fixed kind, set and push fill objects and arrays with copies,
 * and dump walks the tree recursively, sending strings and keys through JsonEscape.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

Json Json::boolean(bool b)
{
    Json j;
    j.kind_ = Bool;
    j.b_ = b;
    return j;
}

Json Json::integer(long long v)
{
    Json j;
    j.kind_ = Int;
    j.i_ = v;
    return j;
}

Json Json::number(double v)
{
    Json j;
    j.kind_ = Num;
    j.d_ = v;
    return j;
}

Json Json::string(const std::string &s)
{
    Json j;
    j.kind_ = Str;
    j.s_ = s;
    return j;
}

Json Json::array()
{
    Json j;
    j.kind_ = Arr;
    return j;
}

Json Json::object()
{
    Json j;
    j.kind_ = Obj;
    return j;
}

// A key that is already there gets the new value in its old place, so keys stay unique and come
// out in the order they were first set.
Json &Json::set(const std::string &key, const Json &value)
{
    for (auto &f : fields_)
        if (f.first == key) {
            f.second = value;
            return *this;
        }
    fields_.emplace_back(key, value);
    return *this;
}

Json &Json::push(const Json &value)
{
    items_.push_back(value);
    return *this;
}

// Gives nullptr for an absent key. The pointer leads into this object's own storage, so don't keep
// it across a later set.
const Json *Json::get(const std::string &key) const
{
    for (const auto &f : fields_)
        if (f.first == key) return &f.second;
    return nullptr;
}

std::string JsonEscape(const std::string &s)
{
    std::string out;
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative numbers below 0x20;
    // they pass unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string Json::dump() const
{
    switch (kind_) {
    case Null: return "null";
    case Bool: return b_ ? "true" : "false";
    case Int: return std::to_string(i_);
    case Num: {
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(d_)) return "null";
        char buf[64];
        // Gives the shortest digits that read back as the same double, with a point in any locale.
        // No terminating zero is written, hence the end pointer below.
        const auto r = std::to_chars(buf, buf + sizeof buf, d_);
        return std::string(buf, r.ptr);
    }
    case Str: return "\"" + JsonEscape(s_) + "\"";
    case Arr: {
        std::string out = "[";
        for (size_t i = 0; i < items_.size(); i++) out += (i ? "," : "") + items_[i].dump();
        return out + "]";
    }
    case Obj: {
        std::string out = "{";
        for (size_t i = 0; i < fields_.size(); i++)
            out += (i ? ",\"" : "\"") + JsonEscape(fields_[i].first) + "\":" + fields_[i].second.dump();
        return out + "}";
    }
    }
    return "null";
}
