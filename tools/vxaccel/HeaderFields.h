#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxaccel {

// Header lines of an HTTP message in their order; names compare without regard to letter case.
struct HeaderField {
    std::string name;
    std::string value;
};

class HeaderFields {
public:
    void Add(std::string name, std::string value) { m_fields.push_back({std::move(name), std::move(value)}); }
    // The value of the first line of that name, or nothing.
    const std::string* Find(std::string_view name) const;
    // Every line of that name.
    std::vector<std::string_view> All(std::string_view name) const;
    // Whether a comma-separated list of that name holds the token (letter case ignored).
    bool ListHas(std::string_view name, std::string_view token) const;

    auto begin() const { return m_fields.begin(); }
    auto end() const { return m_fields.end(); }
    std::size_t size() const { return m_fields.size(); }
    HeaderField& back() { return m_fields.back(); }
    bool empty() const { return m_fields.empty(); }

private:
    std::vector<HeaderField> m_fields;
};

// ASCII letter case, as header names and host names have it.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string Lowercase(std::string_view s);

// Hop-by-hop fields belong to one connection and never pass on: the standard ones and those that
// the message's Connection fields name.
bool IsHopByHop(const HeaderFields& fields, std::string_view name);

} // namespace vxaccel
